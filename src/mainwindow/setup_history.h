#pragma once

// The set-up bar's button "История грузовых операций": the history browser, modal,
// opened afresh at each use.
void RegisterHistoryBrowser();
