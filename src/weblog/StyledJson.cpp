/*
 * Converts between JSON values and text, turning parser exceptions into a plain false so that
 * callers need no handler.
 */
#include "weblog/StyledJson.h"

#include <exception>
#include <memory>

namespace weblog {

std::string StyledJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "\t";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

bool ParseJson(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    // jsoncpp throws past its nesting limit; a damaged file is just unreadable.
    builder["stackLimit"] = 256;
    // The builder hands over a raw pointer that the caller must delete.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value v;
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors)) return false;
    } catch (const std::exception&) {
        return false;
    }
    // Assigned only after a full parse, which keeps out untouched on failure.
    out = std::move(v);
    return true;
}

}  // namespace weblog
