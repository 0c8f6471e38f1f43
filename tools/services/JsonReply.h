#pragma once
// The control interface's JSON answers, shared by the request handler and
// the control endpoints.
#include <httplib.h>
#include <json/json.h>

#include <string>

#include "Util.h"

namespace simsvc {

inline void SendJson(httplib::Response& res, const Json::Value& v, int status = 200) {
    res.status = status;
    res.set_content(JsonText(v) + "\n", "application/json");
}

inline void SendError(httplib::Response& res, const std::string& msg, int status = 400) {
    Json::Value v;
    v["ok"] = false;
    v["error"] = msg;
    SendJson(res, v, status);
}

inline Json::Value Ok() {
    Json::Value v;
    v["ok"] = true;
    return v;
}

}  // namespace simsvc
