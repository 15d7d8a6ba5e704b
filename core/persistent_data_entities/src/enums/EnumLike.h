#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <algorithm>

// One row of an enumeration's table: the stored number and the name that logs
// and text forms show for it.
struct EnumLikeEntry
{
    int number;
    const char* name;
};

// The mechanics shared by the enum-like value classes. A class `Derived` holds
// one number of type `Storage` and declares, next to its nested `Value`:
//   kEntries           the table of known numbers and names,
//   kFallback          the value that `fromInt` gives for an unknown number,
//   kFromIntLogText    the text of the critical line `fromInt` logs then,
//   kNameLogsBareNumber whether `name` logs an unknown number bare (true) or as
//                      a text, which the log shows in double quotes (false).
// and may declare kNameLogText, the text of the critical line `name` logs for
// an unknown number ("Unexpected m_value:" when absent).
// Numbers arrive from storage and from clients, so only `fromInt` checks them;
// constructing from a `Value` stores it as it is.
template <typename Derived, typename Storage> class EnumLike
{
public:
    // The value as its enumerator, for switch statements.
    auto value() const { return static_cast<typename Derived::Value>(m_value); }

    // The stored number, as written to storage and to the wire.
    int toInt() const { return m_value; }

    // The value named by `number`. An unknown number logs one critical line
    // (the type's log text and the number) and gives the type's fallback.
    static Derived fromInt(int number)
    {
        if (find(number) != nullptr) {
            return Derived(static_cast<typename Derived::Value>(number));
        }
        qCritical() << Derived::kFromIntLogText << number;
        return Derived(Derived::kFallback);
    }

    // The name from the table; for a number outside it logs one critical line
    // and returns the number in decimal digits.
    QString name() const
    {
        if (const EnumLikeEntry* entry = find(m_value)) {
            return QString::fromLatin1(entry->name);
        }
        const int number = m_value;
        const char* logText = "Unexpected m_value:";
        if constexpr (requires { Derived::kNameLogText; }) {
            logText = Derived::kNameLogText;
        }
        if constexpr (Derived::kNameLogsBareNumber) {
            qCritical() << logText << number;
        } else {
            qCritical() << logText << QString::number(number);
        }
        return QString::number(number);
    }

    friend bool operator==(const Derived& a, const Derived& b) { return a.m_value == b.m_value; }
    friend bool operator<(const Derived& a, const Derived& b) { return a.m_value < b.m_value; }
    friend size_t qHash(const Derived& v, size_t seed = 0) { return ::qHash(int(v.m_value), seed); }

protected:
    constexpr explicit EnumLike(Storage number)
        : m_value(number)
    {
    }

    // Every value of the table once, ascending by number; built on first use
    // and kept for the life of the process.
    static const QList<Derived>& allValuesOfTable()
    {
        static const QList<Derived> values = [] {
            QList<Derived> list;
            for (const EnumLikeEntry& entry : Derived::kEntries) {
                list.append(Derived(static_cast<typename Derived::Value>(entry.number)));
            }
            std::sort(list.begin(), list.end());
            return list;
        }();
        return values;
    }

    Storage m_value;

private:
    static const EnumLikeEntry* find(int number)
    {
        for (const EnumLikeEntry& entry : Derived::kEntries) {
            if (entry.number == number) {
                return &entry;
            }
        }
        return nullptr;
    }
};

// Declares the traits an enum-like class hands to its base (see EnumLike).
#define HALVET_ENUM_LIKE_TRAITS(Class, Storage, fallback, fromIntLogText, nameLogsBareNumber)                \
private:                                                                                                     \
    friend class EnumLike<Class, Storage>;                                                                   \
    static constexpr Value kFallback = fallback;                                                             \
    static constexpr const char* kFromIntLogText = fromIntLogText;                                           \
    static constexpr bool kNameLogsBareNumber = nameLogsBareNumber;
