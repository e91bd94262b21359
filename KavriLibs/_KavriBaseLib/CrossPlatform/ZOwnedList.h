#pragma once
#include <QList>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// An ordered list that owns its items: readers get plain pointers, an item leaves either handed over
// (take) or destroyed (remove, clear, the list's own end). An item is out of the list before it is
// destroyed, so that its destructor, and whatever it notifies, never finds it still listed.
template <typename T> class ZOwnedList
{
    typedef std::vector<std::unique_ptr<T>> Items;

public:
    class const_iterator
    {
    public:
        explicit const_iterator(typename Items::const_iterator at) : mAt(at) {}
        T* operator*() const { return mAt->get(); }
        const_iterator& operator++()
        {
            ++mAt;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return mAt == other.mAt; }
        bool operator!=(const const_iterator& other) const { return mAt != other.mAt; }

    private:
        typename Items::const_iterator mAt;
    };

    ZOwnedList() = default;
    ZOwnedList(const ZOwnedList&) = delete;
    ZOwnedList& operator=(const ZOwnedList&) = delete;
    ~ZOwnedList() { clear(); }

    int size() const { return int(mItems.size()); }
    bool isEmpty() const { return mItems.empty(); }
    T* at(int i) const { return mItems[size_t(i)].get(); }
    T* operator[](int i) const { return at(i); }
    T* value(int i, T* fallback = nullptr) const { return i >= 0 && i < size() ? at(i) : fallback; }
    T* first() const { return mItems.front().get(); }
    T* last() const { return mItems.back().get(); }
    int indexOf(const T* item) const
    {
        const auto found = std::find_if(mItems.begin(), mItems.end(),
                                        [item](const std::unique_ptr<T>& p) { return p.get() == item; });
        return found == mItems.end() ? -1 : int(found - mItems.begin());
    }
    bool contains(const T* item) const { return indexOf(item) >= 0; }
    QList<T*> toList() const
    {
        QList<T*> list;
        list.reserve(size());
        for (const std::unique_ptr<T>& item : mItems)
            list.append(item.get());
        return list;
    }

    const_iterator begin() const { return const_iterator(mItems.begin()); }
    const_iterator end() const { return const_iterator(mItems.end()); }

    void append(std::unique_ptr<T> item) { mItems.push_back(std::move(item)); }
    // Hands every item over at once, in order.
    void swap(ZOwnedList& other) { mItems.swap(other.mItems); }

    std::unique_ptr<T> takeAt(int i)
    {
        std::unique_ptr<T> item = std::move(mItems[size_t(i)]);
        mItems.erase(mItems.begin() + i);
        return item;
    }
    std::unique_ptr<T> takeFirst() { return takeAt(0); }
    std::unique_ptr<T> takeLast() { return takeAt(size() - 1); }

    void removeAt(int i) { takeAt(i); }
    // False when the item is not in the list; it is then left alone.
    bool removeOne(const T* item)
    {
        const int i = indexOf(item);
        if (i < 0)
            return false;
        removeAt(i);
        return true;
    }
    // Destroys the items first to last, each after it left the list.
    void clear()
    {
        while (!isEmpty())
            takeFirst();
    }

private:
    Items mItems;
};
