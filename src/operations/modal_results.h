#pragma once

#include <QDialog>

// The done() codes of the question windows. OK and Cancel are QDialog's Accepted and Rejected
// (Escape and the close box give Rejected); Yes and No have codes of their own, so that "No"
// is never mistaken for a window closed by its frame.
constexpr int ModalOk = QDialog::Accepted;
constexpr int ModalCancel = QDialog::Rejected;
constexpr int ModalYes = 6;
constexpr int ModalNo = 7;
