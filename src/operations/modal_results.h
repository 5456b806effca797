#pragma once

// The done() codes of the question windows. OK and Cancel are QDialog's Accepted (1) and
// Rejected (0) (Escape and the close box give Rejected); Yes and No have codes of their own,
// so that "No" is never mistaken for a window closed by its frame. Kept free of Qt Widgets so
// the planner's logic can name them.
constexpr int ModalOk = 1;
constexpr int ModalCancel = 0;
constexpr int ModalYes = 6;
constexpr int ModalNo = 7;
