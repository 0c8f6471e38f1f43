#include "download/DownloadSource.h"

std::string CRemoteIdentity::ifRangeValue() const {
    // A weak ETag may not be used in If-Range.
    if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
    return lastModified;
}

void CDeliveryTexts::setProbe(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_probe = text;
}

std::string CDeliveryTexts::probe() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_probe;
}

void CDeliveryTexts::change(int32_t segmentId, const std::function<void(std::string&)>& edit) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string& text = m_segments[segmentId];
    edit(text);
    if (text == m_probe || text.empty()) m_segments.erase(segmentId);
}

std::string CDeliveryTexts::of(int32_t segmentId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_segments.find(segmentId);
    return it == m_segments.end() ? std::string() : it->second;
}

void CDeliveryTexts::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_probe.clear();
    m_segments.clear();
}
