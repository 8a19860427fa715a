// The objects the engine's notifications carry under "userInfoKey": the mail layer's plain
// structs wrapped as foundation::Object so a Value can hold them. Observers take them with
// Value::objectAs<JTMailMessageBox>() and so on.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/mail/ImapFolder.h"
#include "platform/mail/ImapMessage.h"

#include <memory>
#include <utility>
#include <vector>

template <class T> class JTMailBox : public foundation::Object {
public:
    JTMailBox() = default;
    explicit JTMailBox(T v)
        : value(std::move(v))
    {
    }
    T value;
};

using JTMailMessageBox = JTMailBox<mail::ImapMessage>;
using JTMailFolderBox = JTMailBox<mail::ImapFolder>;
using JTMailFolderInfoBox = JTMailBox<mail::ImapFolderInfo>;
using JTMailErrorBox = JTMailBox<foundation::Error>;

template <class T> [[nodiscard]] foundation::Value boxed(T v)
{
    return foundation::Value(std::make_shared<JTMailBox<T>>(std::move(v)));
}

template <class T> [[nodiscard]] foundation::Value boxedList(const std::vector<T>& items)
{
    foundation::Array list;
    list.reserve(items.size());
    for (const T& item : items)
        list.push_back(boxed(item));
    return foundation::Value(std::move(list));
}

template <class T> [[nodiscard]] foundation::Value boxedList(std::vector<T>&& items)
{
    foundation::Array list;
    list.reserve(items.size());
    for (T& item : items)
        list.push_back(boxed(std::move(item)));
    return foundation::Value(std::move(list));
}

// The items of a boxed list, skipping anything else.
template <class T> [[nodiscard]] std::vector<T> unboxedList(const foundation::Value& list)
{
    std::vector<T> out;
    for (const foundation::Value& item : list.array()) {
        if (auto box = item.objectAs<JTMailBox<T>>())
            out.push_back(box->value);
    }
    return out;
}
