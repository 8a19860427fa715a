// Base of the IM records that the app archives (messages, their payloads, group records).
// Archiving goes through the model registry: every declared field under its name with a
// leading underscore ("_messageID"); decoding sets only the keys present and runs no
// initialiser, so a decoded record gets no new id or time.
#pragma once

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/ModelRegistry.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class IMDataObject : public foundation::Model {
public:
    IMDataObject();

    // Archive and restore through KeyedArchiver; the record must be held by a shared_ptr.
    // unarchive gives nullptr when the data is not an archive of T.
    [[nodiscard]] std::optional<foundation::Data> archivedData() const;
    template <class T>
    [[nodiscard]] static std::shared_ptr<T> unarchive(const foundation::Data& data)
    {
        registerImModels();
        return foundation::KeyedArchiver::unarchiveObject<T>(data);
    }

    // Declares every IM record class to the model registry; called on first construction and
    // safe to call again (the app calls it at start-up, before the first unarchive).
    static void registerImModels();
};

// Lists of texts travel as a Value array so that they archive like every other field.
[[nodiscard]] foundation::Value textList(const std::vector<std::string>& texts);
[[nodiscard]] std::vector<std::string> texts(const foundation::Value& list);
