#pragma once

// Gives the root view the program's own panels: output view, control panel, file and stock browsers,
// mapping panel. Called once before the application starts.
void ZTInstallShellViews();
