#pragma once
// The program's growable array: a thin layer over std::vector with the
// index-based operations the engine code is written against.

#include <cstddef>
#include <utility>
#include <vector>

template <class T>
class CArrayEx : public std::vector<T> {
public:
    using std::vector<T>::vector;

    int GetSize() const { return static_cast<int>(this->size()); }
    bool IsEmpty() const { return this->empty(); }
    void SetSize(int n) { this->resize(static_cast<size_t>(n)); }
    void RemoveAll() { this->clear(); }
    int Add(const T& v) { this->push_back(v); return GetSize() - 1; }
    int Add(T&& v) { this->push_back(std::move(v)); return GetSize() - 1; }
    void InsertAt(int i, const T& v) { this->insert(this->begin() + i, v); }
    void RemoveAt(int i, int count = 1) { this->erase(this->begin() + i, this->begin() + i + count); }
    T* GetData() { return this->data(); }
    const T* GetData() const { return this->data(); }
    // Index of the first element equal to v, or -1.
    int Find(const T& v) const {
        for (int i = 0; i < GetSize(); i++)
            if ((*this)[static_cast<size_t>(i)] == v) return i;
        return -1;
    }
};
