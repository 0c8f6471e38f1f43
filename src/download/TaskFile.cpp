#include "download/TaskFile.h"

#include <tinyxml2.h>

#include <cstdio>
#include <string_view>

#include "platform/AtomicFile.h"
#include "text/Text.h"

namespace {

// Extra elements of the task file; readers that do not know them skip them.
constexpr const char* kEtagElement = "ETag";
constexpr const char* kLastModifiedElement = "LastModified";

int64_t ElementInt64(const tinyxml2::XMLElement* e) {
    const char* t = e->GetText();
    return t ? text::LeadingInt64(t, true) : 0;
}

std::string ElementText(const tinyxml2::XMLElement* e) {
    const char* t = e->GetText();
    return t ? t : "";
}

// The text as a SharedText, the same copy as last when they are equal.
const SharedText& Shared(SharedText& last, std::string text) {
    if (last.str() != text) last = std::move(text);
    return last;
}

TaskFileContent::Row ReadRow(const tinyxml2::XMLElement* e, SharedText& lastRemote, SharedText& lastLocal) {
    TaskFileContent::Row r;
    for (const tinyxml2::XMLElement* f = e->FirstChildElement(); f; f = f->NextSiblingElement()) {
        const std::string_view field = f->Name();
        if (field == "StartPos") r.start = ElementInt64(f);
        else if (field == "EndPos") r.end = ElementInt64(f);
        else if (field == "DownloadedPos") r.downloaded = ElementInt64(f);
        else if (field == "RemotePath") r.remotePath = Shared(lastRemote, ElementText(f));
        else if (field == "LocalPath") r.localPath = Shared(lastLocal, ElementText(f));
        else if (field == "TaskStatus") r.status = static_cast<int32_t>(ElementInt64(f));
        else if (field == "TaskId") r.id = static_cast<int32_t>(ElementInt64(f));
        else if (field == "RequestTimes") r.requestTimes = static_cast<int32_t>(ElementInt64(f));
    }
    return r;
}

}  // namespace

std::optional<TaskFileContent> ReadTaskFile(const std::string& path) {
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) return std::nullopt;
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) return std::nullopt;
    TaskFileContent c;
    SharedText lastRemote, lastLocal;  // rows repeat the same texts: one copy each
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string_view name = e->Name();
        if (name == "TasksCount") c.taskCount = static_cast<int32_t>(ElementInt64(e));
        else if (name == "ContentLength") c.contentLength = ElementInt64(e);
        else if (name == "DownloadTime") c.downloadTime = ElementInt64(e);
        else if (name == kEtagElement) c.etag = ElementText(e);
        else if (name == kLastModifiedElement) c.lastModified = ElementText(e);
        else if (name == "Task") c.rows.push_back(ReadRow(e, lastRemote, lastLocal));
    }
    return c;
}

bool WriteTaskFile(const std::string& path, const TaskFileContent& content) {
    // Printed element by element straight into the file: no document of
    // the whole plan is built in memory.
    auto print = [&content](std::FILE* file) {
        tinyxml2::XMLPrinter out(file);
        auto add = [&out](const char* name, const std::string& value) {
            out.OpenElement(name);
            out.PushText(value.c_str());
            out.CloseElement();
        };
        out.OpenElement("TaskInfo");
        add("TasksCount", std::to_string(content.taskCount));
        add("ContentLength", std::to_string(content.contentLength));
        add("DownloadTime", std::to_string(content.downloadTime));
        for (const TaskFileContent::Row& r : content.rows) {
            out.OpenElement("Task");
            add("StartPos", std::to_string(r.start));
            add("EndPos", std::to_string(r.end));
            add("DownloadedPos", std::to_string(r.downloaded));
            add("RemotePath", r.remotePath);
            add("LocalPath", r.localPath);
            add("TaskStatus", std::to_string(r.status));
            add("TaskId", std::to_string(r.id));
            add("RequestTimes", std::to_string(r.requestTimes));
            out.CloseElement();
        }
        if (!content.etag.empty()) add(kEtagElement, content.etag);
        if (!content.lastModified.empty()) add(kLastModifiedElement, content.lastModified);
        out.CloseElement();
        return std::ferror(file) == 0;
    };
    return platform::ReplaceFileAtomically(path, 0644, print);
}
