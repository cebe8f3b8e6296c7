#pragma once
// Reference-counted object base and its smart pointer. The count is a plain
// integer: these objects are only handed around on the user-interface thread.

class CRefObj {
public:
    CRefObj() = default;
    CRefObj(const CRefObj&) = delete;
    CRefObj& operator=(const CRefObj&) = delete;
    virtual ~CRefObj() = default;

    void AddRef() { m_RefCount++; }
    void Release()
    {
        if (--m_RefCount == 0) delete this;
    }
    int GetRefCount() const { return m_RefCount; }

private:
    int m_RefCount = 0;
};

template <class T>
class CRefPtr {
public:
    CRefPtr() = default;
    CRefPtr(T* p) { Assign(p); }  // NOLINT: implicit like a raw pointer
    CRefPtr(const CRefPtr& o) { Assign(o.m_Ptr); }
    CRefPtr(CRefPtr&& o) noexcept : m_Ptr(o.m_Ptr) { o.m_Ptr = nullptr; }
    ~CRefPtr() { Assign(nullptr); }

    CRefPtr& operator=(T* p)
    {
        Assign(p);
        return *this;
    }
    CRefPtr& operator=(const CRefPtr& o)
    {
        Assign(o.m_Ptr);
        return *this;
    }
    CRefPtr& operator=(CRefPtr&& o) noexcept
    {
        if (this != &o) {
            Assign(nullptr);
            m_Ptr = o.m_Ptr;
            o.m_Ptr = nullptr;
        }
        return *this;
    }

    T* operator->() const { return m_Ptr; }
    T& operator*() const { return *m_Ptr; }
    operator T*() const { return m_Ptr; }  // NOLINT
    T* Get() const { return m_Ptr; }
    void SetEmpty() { Assign(nullptr); }

private:
    void Assign(T* p)
    {
        // Add first so that assigning an object to itself cannot delete it.
        if (p) p->AddRef();
        if (m_Ptr) m_Ptr->Release();
        m_Ptr = p;
    }
    T* m_Ptr = nullptr;
};
