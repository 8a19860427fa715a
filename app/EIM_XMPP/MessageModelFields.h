// MessageModel seen through the storage layer's JTMessageFields, which decides the session
// id of a message. An adapter rather than a base class: the record's public fields carry the
// same names as the interface's getters.
#pragma once

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/storage/DataHelpers.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

class MessageModelFields final : public JTMessageFields {
public:
    explicit MessageModelFields(std::shared_ptr<const MessageModel> model)
        : model_(std::move(model))
    {
    }

    [[nodiscard]] std::int32_t chatType() const override { return narrow(model_->chatType); }
    [[nodiscard]] std::int32_t fileType() const override { return narrow(model_->fileType); }
    [[nodiscard]] std::string from() const override { return model_->from; }
    [[nodiscard]] std::string to() const override { return model_->to; }

private:
    // Codes are small; an out-of-range one must not wrap into a valid code.
    static std::int32_t narrow(std::int64_t v)
    {
        if (v > std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
        if (v < std::numeric_limits<std::int32_t>::min())
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(v);
    }

    std::shared_ptr<const MessageModel> model_;
};
