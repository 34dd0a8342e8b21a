// A small filter graph: filters under unique names, pin connections, and state changes in
// stream order (run: downstream filters first; stop: upstream first, so that once stop returns
// no source delivers another sample).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Filter.h"

#include "PlatformExport.h"

namespace plat::devices {

class PLAT_DEVICES_API FilterGraph {
public:
    FilterGraph() = default;
    ~FilterGraph();  // stops and disconnects everything
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // Adds under `name`, or "name 0001", "name 0002"... when the name is taken.
    HRESULT addFilter(std::shared_ptr<Filter> filter, std::u16string_view name);
    // Stops the filter, breaks its connections and drops the graph's reference. Only while the
    // graph is stopped (VFW_E_NOT_STOPPED otherwise).
    HRESULT removeFilter(const Filter* filter);
    // The name under which a filter was added; empty when it is not in the graph.
    std::u16string nameOf(const Filter* filter) const;
    Filter* findFilter(std::u16string_view name) const;
    size_t filterCount() const;

    // Connects an output pin to an input pin with the first type both accept, trying `preferred`
    // first (when given), then the output pin's types in order. Both filters must be in the graph
    // and the graph stopped.
    HRESULT connect(Pin* output, Pin* input, const MediaType* preferred = nullptr);
    // Breaks the connection of a pin (both ends).
    HRESULT disconnect(Pin* pin);

    HRESULT run();
    HRESULT pause();
    HRESULT stop();
    FilterState state() const;

private:
    struct Entry {
        std::shared_ptr<Filter> filter;
        std::u16string name;
    };
    const Entry* find(const Filter* filter) const;
    // Filters ordered upstream first (sources before the filters they feed).
    std::vector<Filter*> streamOrder() const;
    void disconnectAll(Filter* filter);

    mutable std::mutex m_Lock;
    std::vector<Entry> m_Filters;                // guarded by m_Lock
    FilterState m_State = FilterState::Stopped;  // guarded by m_Lock
};

}  // namespace plat::devices
