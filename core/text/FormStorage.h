#pragma once

#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <typeindex>

namespace zx {

// Named values and owned tables that an entity's handlers keep for the life of
// one list or card form. Names are compared without regard to case. Reading an
// absent name is not an error: a null value or no table.
class TFormStorage {
public:
    TFormStorage() = default;
    TFormStorage(const TFormStorage&) = delete;
    TFormStorage& operator=(const TFormStorage&) = delete;

    QVariant getValue(const QString& name) const;
    void setValue(const QString& name, const QVariant& value);

    // The table stored under the name; nullptr when there is none or when it
    // was stored as another type (the type must match exactly).
    template <class T>
    T* getTable(const QString& name) const
    {
        const TFormStoragePosition* e = find(name);
        if (!e || !e->table || e->tableType != std::type_index(typeid(T)))
            return nullptr;
        return static_cast<T*>(e->table.get());
    }

    // Takes ownership; a table stored before under the name is freed.
    template <class T>
    void setTable(const QString& name, std::unique_ptr<T> table)
    {
        TFormStoragePosition& e = entry(name);
        e.table.reset();
        e.tableType = std::type_index(typeid(T));
        e.table = std::shared_ptr<void>(std::move(table));
    }

    bool contains(const QString& name) const { return find(name) != nullptr; }
    int count() const { return int(m_entries.size()); }

private:
    struct TFormStoragePosition {
        QVariant value;
        // Tables are client datasets, a layer above this one: held type-erased
        // with the deleter of their own type.
        std::shared_ptr<void> table;
        std::type_index tableType = std::type_index(typeid(void));
    };

    struct NameLess {
        bool operator()(const QString& a, const QString& b) const
        {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        }
    };

    const TFormStoragePosition* find(const QString& name) const;
    TFormStoragePosition& entry(const QString& name);

    std::map<QString, TFormStoragePosition, NameLess> m_entries;
};

} // namespace zx
