#pragma once

#include <QMutex>
#include <QMutexLocker>

// A value that one thread writes while another reads it, kept under its own
// lock. The task records use it for their texts that a transfer worker
// writes while the manager on the GUI thread reads them (speed, error text,
// server file ids); their numbers in that situation are QAtomicInteger.
//
// It reads and assigns like the plain value, and it copies: a copy takes the
// value under the source's lock and gets a lock of its own, so records that
// hold such fields stay copyable by value.
template <typename T>
class LockedValue
{
public:
    LockedValue() = default;
    LockedValue(const T &value)
        : value(value)
    {
    }
    LockedValue(const LockedValue &other)
        : value(other.load())
    {
    }
    LockedValue &operator=(const LockedValue &other)
    {
        if (this != &other)
            store(other.load());
        return *this;
    }
    LockedValue &operator=(const T &newValue)
    {
        store(newValue);
        return *this;
    }
    ~LockedValue() = default;

    operator T() const { return load(); }

    T load() const
    {
        QMutexLocker locker(&mutex);
        return value;
    }

    void store(const T &newValue)
    {
        QMutexLocker locker(&mutex);
        value = newValue;
    }

private:
    mutable QMutex mutex;
    T value{};
};
