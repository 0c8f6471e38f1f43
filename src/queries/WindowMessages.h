#pragma once

// Messages of the main window, posted by the background threads. Absolute
// numbers; wParam is 0 unless noted, lParam always 0.
inline constexpr int MSG_BANNERS_READY = 2582;       // banner images are on disk
inline constexpr int MSG_CLEAR_PACKAGE = 2943;       // delete the package and its task file
inline constexpr int MSG_DOWNLOAD_FAILED = 2944;     // wParam: download result, or 14 (no usable address)
inline constexpr int MSG_DOWNLOAD_ONLY_DONE = 2945;  // not an installer; downloaded
inline constexpr int MSG_VERIFY_STARTED = 2946;
inline constexpr int MSG_INSTALLER_STARTED = 2947;
inline constexpr int MSG_INSTALL_TIMEOUT = 2948;
inline constexpr int MSG_INSTALL_FINISHED = 2949;
inline constexpr int MSG_PACKAGE_CHECK_FAILED = 2950;
inline constexpr int MSG_INSTALL_ABORTED = 2951;   // no disk space
inline constexpr int MSG_PROGRESS = 2952;          // wParam: percent 0..100
inline constexpr int MSG_AUTO_START = 2953;        // press "start_app"
inline constexpr int MSG_INSTALLER_FAILED = 2954;  // wParam: the installer's exit status (128 + signal)
