#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Where a segment transfer delivers its answer; called on the transferring
// thread only.
class ISegmentSink {
public:
    virtual ~ISegmentSink() = default;
    // Before the transfer starts; from is the first byte asked for.
    virtual void onRequest(int64_t from) = 0;
    // One header line with its line end, for every answer of the redirect
    // chain. false ends the transfer.
    virtual bool onHeaderLine(std::string_view line) = 0;
    // Body bytes; returns how many were taken. Fewer ends the transfer.
    virtual size_t onBody(const char* data, size_t size) = 0;
    // Asked while the transfer runs, at least once a second. true ends the
    // transfer.
    virtual bool onProgress() = 0;
};
