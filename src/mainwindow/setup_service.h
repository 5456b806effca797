#pragma once
// The set-up bar's doors to the service windows: the revision window, the placement sandbox,
// the unpacker check panel and the manual control panel.

class TVexa3Main;

void RegisterServiceWindows(TVexa3Main *main);
