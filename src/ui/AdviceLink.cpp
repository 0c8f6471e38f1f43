/*
 * Builds the link the failure view opens: the session's address, extended with keys cut from the
 * program's file name while tracking is on.
 */
#include "ui/AdviceLink.h"

#include "install/InstallSession.h"

namespace ui {

std::string WithTrackingQuery(const std::string& address, const std::string& file) {
    const size_t underscore = file.rfind('_');
    if (underscore == std::string::npos) return address;
    const size_t dot = file.rfind('.');
    // A dot before the last underscore starts no extension: setup_ab12.exe gives ab12, my.app_x1
    // gives x1.
    const size_t end = dot == std::string::npos || dot < underscore ? file.size() : dot;
    return address + "?rnclid=" + file.substr(underscore + 1, end - underscore - 1) + "&package=" + file;
}

std::string AdviceUrl(const install::InstallSession& session, const std::string& programPath) {
    const std::string address = session.AdviceAddress();
    if (address.empty() || !session.addTrackingQuery.load()) return address;
    return WithTrackingQuery(address, programPath.substr(programPath.rfind('/') + 1));
}

}  // namespace ui
