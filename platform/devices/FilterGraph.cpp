// The filter graph (see FilterGraph.h).
#include "FilterGraph.h"

#include <algorithm>
#include <cstdio>

namespace plat::devices {
namespace {

bool nameTaken(const std::vector<std::u16string>& names, std::u16string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Appends a space and the number zero-padded to four digits, widening each ASCII byte to char16_t.
// For example, u"Cam" with 3 gives u"Cam 0003". The 8-byte buffer fits " 9999" and its terminator,
// and addFilter never passes more than 9999.
std::u16string numbered(std::u16string_view base, int n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, " %04d", n);
    std::u16string out(base);
    for (const char* p = digits; *p; ++p) out += static_cast<char16_t>(*p);
    return out;
}

}  // namespace

// stop() takes m_Lock itself, so it must run before the lock here; std::mutex is not recursive, so
// taking the lock first would deadlock. Connections are then cleared on both ends before the graph
// drops its filter references.
FilterGraph::~FilterGraph() {
    stop();
    std::lock_guard lock(m_Lock);
    for (auto& entry : m_Filters) disconnectAll(entry.filter.get());
    m_Filters.clear();
}

// Linear search by address. The caller holds m_Lock, and the returned pointer into m_Filters is
// valid only until the vector next changes.
const FilterGraph::Entry* FilterGraph::find(const Filter* filter) const {
    for (const auto& entry : m_Filters) {
        if (entry.filter.get() == filter) return &entry;
    }
    return nullptr;
}

HRESULT FilterGraph::addFilter(std::shared_ptr<Filter> filter, std::u16string_view name) {
    if (!filter) return E_POINTER;
    std::lock_guard lock(m_Lock);
    // The same filter object cannot be added twice, even under another name.
    if (find(filter.get())) return E_INVALIDARG;
    std::vector<std::u16string> names;
    for (const auto& entry : m_Filters) names.push_back(entry.name);
    std::u16string unique(name);
    // The name is first tried as given, then each number is appended to the original base rather
    // than to the last try. For example, with "Cam" and "Cam 0001" taken, n=1 gives the taken "Cam
    // 0001" and n=2 gives "Cam 0002". After 9999 attempts it gives E_FAIL.
    for (int n = 1; nameTaken(names, unique); ++n) {
        if (n > 9999) return E_FAIL;
        unique = numbered(name, n);
    }
    m_Filters.push_back({std::move(filter), std::move(unique)});
    return S_OK;
}

HRESULT FilterGraph::removeFilter(const Filter* filter) {
    std::shared_ptr<Filter> removed;
    {
        std::lock_guard lock(m_Lock);
        auto it = std::find_if(m_Filters.begin(), m_Filters.end(),
                               [&](const Entry& e) { return e.filter.get() == filter; });
        if (it == m_Filters.end()) return VFW_E_NOT_IN_GRAPH;
        // A running source keeps delivering to the peer it started with, so connections are
        // broken only while the graph is stopped.
        if (m_State != FilterState::Stopped) return VFW_E_NOT_STOPPED;
        // The filter is stopped even though the graph is, so none of its own streaming outlives
        // its removal.
        it->filter->stop();
        disconnectAll(it->filter.get());
        // The reference is moved out before the erase, so the filter's destructor cannot run while
        // m_Lock is held.
        removed = std::move(it->filter);
        m_Filters.erase(it);
    }
    // The last reference may go here, outside the lock.
    removed.reset();
    return S_OK;
}

std::u16string FilterGraph::nameOf(const Filter* filter) const {
    std::lock_guard lock(m_Lock);
    const Entry* entry = find(filter);
    // A copy is returned, so it stays valid after the lock is released.
    return entry ? entry->name : std::u16string();
}

// The graph keeps ownership; the pointer is only good while the filter stays in the graph.
Filter* FilterGraph::findFilter(std::u16string_view name) const {
    std::lock_guard lock(m_Lock);
    for (const auto& entry : m_Filters) {
        if (entry.name == name) return entry.filter.get();
    }
    return nullptr;
}

size_t FilterGraph::filterCount() const {
    std::lock_guard lock(m_Lock);
    return m_Filters.size();
}

HRESULT FilterGraph::connect(Pin* output, Pin* input, const MediaType* preferred) {
    if (output == nullptr || input == nullptr) return E_POINTER;
    if (output->direction() != PinDirection::Output || input->direction() != PinDirection::Input)
        return E_INVALIDARG;
    std::lock_guard lock(m_Lock);
    if (m_State != FilterState::Stopped) return VFW_E_NOT_STOPPED;
    if (!find(&output->filter()) || !find(&input->filter())) return VFW_E_NOT_IN_GRAPH;
    if (output->connectedTo() || input->connectedTo()) return VFW_E_ALREADY_CONNECTED;

    // The preferred type goes first, then the output pin's own order; a preferred type that
    // repeats an offered one is simply tried twice. For example, if preferred is rejected, the
    // output offers [A, B] and the input takes only B, the connection is made with B. Both ends
    // then record the same type.
    std::vector<MediaType> candidates;
    if (preferred) candidates.push_back(*preferred);
    for (auto& type : output->mediaTypes()) candidates.push_back(std::move(type));
    for (const MediaType& type : candidates) {
        if (output->checkMediaType(type) != S_OK || input->checkMediaType(type) != S_OK) continue;
        output->setConnection(input, type);
        input->setConnection(output, type);
        return S_OK;
    }
    return VFW_E_CANNOT_CONNECT;
}

HRESULT FilterGraph::disconnect(Pin* pin) {
    if (pin == nullptr) return E_POINTER;
    std::lock_guard lock(m_Lock);
    if (m_State != FilterState::Stopped) return VFW_E_NOT_STOPPED;
    Pin* peer = pin->connectedTo();
    // Disconnecting a pin with no peer is not an error.
    if (peer == nullptr) return S_FALSE;
    peer->clearConnection();
    pin->clearConnection();
    return S_OK;
}

// The caller holds m_Lock; no state check is made here. A peer may belong to another filter, and
// its end is cleared too.
void FilterGraph::disconnectAll(Filter* filter) {
    for (Pin* pin : filter->pins()) {
        if (Pin* peer = pin->connectedTo()) peer->clearConnection();
        pin->clearConnection();
    }
}

std::vector<Filter*> FilterGraph::streamOrder() const {
    // Kahn's order over the connections inside the graph: a filter comes after every filter
    // that feeds one of its input pins.
    std::vector<Filter*> pending;
    for (const auto& entry : m_Filters) pending.push_back(entry.filter.get());
    // Counts the input pins whose upstream filter is still pending. A feeder stops counting once
    // it is placed, and peers on filters outside the graph never count. For example, with S
    // feeding T, the first pass places S (0 feeders); T's count then drops to 0.
    auto feeders = [&](Filter* f) {
        size_t n = 0;
        for (Pin* pin : f->pins()) {
            Pin* peer = pin->connectedTo();
            if (pin->direction() == PinDirection::Input && peer &&
                std::find(pending.begin(), pending.end(), &peer->filter()) != pending.end())
                ++n;
        }
        return n;
    };
    std::vector<Filter*> order;
    while (!pending.empty()) {
        auto next = std::find_if(pending.begin(), pending.end(), [&](Filter* f) { return feeders(f) == 0; });
        if (next == pending.end()) next = pending.begin();  // a cycle cannot be built, but never loop
        order.push_back(*next);
        pending.erase(next);
    }
    return order;
}

HRESULT FilterGraph::run() {
    std::lock_guard lock(m_Lock);
    if (m_State == FilterState::Running) return S_OK;
    auto order = streamOrder();
    // Reverse order runs downstream filters before the sources that feed them start delivering.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const HRESULT hr = (*it)->run();
        if (FAILED(hr)) {
            // On a failure, every filter is stopped, including those not yet run, upstream first,
            // and the graph is left stopped.
            for (Filter* f : order) f->stop();
            m_State = FilterState::Stopped;
            return hr;
        }
    }
    m_State = FilterState::Running;
    return S_OK;
}

HRESULT FilterGraph::pause() {
    std::lock_guard lock(m_Lock);
    auto order = streamOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const HRESULT hr = (*it)->pause();
        // A failure returns at once: filters already paused stay paused and m_State keeps its old
        // value.
        if (FAILED(hr)) return hr;
    }
    m_State = FilterState::Paused;
    return S_OK;
}

HRESULT FilterGraph::stop() {
    std::lock_guard lock(m_Lock);
    HRESULT result = S_OK;
    // Upstream first, so each source has ended delivery before the filters it feeds stop. Every
    // filter is stopped even after a failure, the first failure is returned, and the state becomes
    // Stopped regardless.
    for (Filter* f : streamOrder()) {
        const HRESULT hr = f->stop();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    m_State = FilterState::Stopped;
    return result;
}

FilterState FilterGraph::state() const {
    std::lock_guard lock(m_Lock);
    return m_State;
}

}  // namespace plat::devices
