#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace quorvalen {

/// The program's list type: a standard vector with a virtual destructor. For pointer elements the Vector
/// owns only its array, never the objects pointed to. An index outside the valid range is a caller error.
template <typename T>
class Vector : public std::vector<T> {
public:
    using std::vector<T>::vector;
    Vector() = default;
    Vector(const std::vector<T>& other) : std::vector<T>(other) {}  // NOLINT(google-explicit-constructor)
    Vector(std::vector<T>&& other) : std::vector<T>(std::move(other)) {}  // NOLINT(google-explicit-constructor)
    Vector(const Vector&) = default;
    Vector(Vector&&) noexcept = default;
    Vector& operator=(const Vector&) = default;
    Vector& operator=(Vector&&) noexcept = default;
    virtual ~Vector() = default;

    int count() const { return static_cast<int>(this->size()); }
    void removeAt(int index) { this->erase(this->begin() + index); }
    /// Inserts before the index; an index equal to the size appends.
    void insertAt(int index, const T& element) { this->insert(this->begin() + index, element); }
    void pushFront(const T& element) { this->insert(this->begin(), element); }
    void setAt(int index, const T& element) { (*this)[static_cast<std::size_t>(index)] = element; }
};

/// The keys of a map or set, in its key order.
template <typename Map>
auto mapKeys(const Map& map) {
    Vector<typename Map::key_type> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) {
        if constexpr (requires { entry.first; }) {
            keys.push_back(entry.first);
        } else {
            keys.push_back(entry);
        }
    }
    return keys;
}

/// The values of a map, in key order (pointer values are copied as pointers).
template <typename Map>
auto mapValues(const Map& map) {
    Vector<typename Map::mapped_type> values;
    values.reserve(map.size());
    for (const auto& entry : map) {
        values.push_back(entry.second);
    }
    return values;
}

/// True when the key is present (one look-up, no insertion).
template <typename Map, typename Key>
bool mapContains(const Map& map, const Key& key) {
    return map.find(key) != map.end();
}

/// The same helpers for maps keyed by counted contact references.
template <typename Map>
auto contactMapKeys(const Map& map) {
    return mapKeys(map);
}

template <typename Map, typename Key>
bool contactMapContains(const Map& map, const Key& key) {
    return mapContains(map, key);
}

}  // namespace quorvalen
