// The protocols through which bubbles hand the user's gestures to the screen that made
// them. Every method has an empty default, so a screen that leaves one out makes that gesture a
// no-op. Bubbles hold their delegate weakly; calls happen on the main thread.
#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>
#include <vector>

class MessageModel;

// Shared by the bubbles with a long press and an avatar.
class JTChatMessageCommonDelegate {
public:
    virtual ~JTChatMessageCommonDelegate() = default;
    virtual void showContacter(const std::string& contacterID) { }
    virtual void showActionDelegate(const std::shared_ptr<MessageModel>& message) { }
    virtual void showActionSheetDelegate(const std::shared_ptr<MessageModel>& message) { }
};

class JTChatMessageTextCellDelegate : public virtual JTChatMessageCommonDelegate {
public:
    virtual void copyMessage(const std::shared_ptr<MessageModel>& message) { }
    virtual void forwardMessage(const std::shared_ptr<MessageModel>& message) { }
    virtual void removeMessage(const std::shared_ptr<MessageModel>& message) { }
};

class JTChatMessageImageCellDelegate : public virtual JTChatMessageCommonDelegate {
public:
    // `rect` is the tapped picture in window coordinates.
    virtual void showImageBrowserWithMessageModel(
        const std::shared_ptr<MessageModel>& message, const ui::Rect& rect)
    {
    }
    virtual void forwardMessage(const std::shared_ptr<MessageModel>& message) { }
    virtual void removeMessage(const std::shared_ptr<MessageModel>& message) { }
};

class JTChatMessageAudioCellDelegate : public virtual JTChatMessageCommonDelegate {
public:
    virtual void forwardMessage(const std::shared_ptr<MessageModel>& message) { }
    virtual void removeMessage(const std::shared_ptr<MessageModel>& message) { }
};

class JTChatMessageFileCellDelegate : public virtual JTChatMessageCommonDelegate {
public:
    virtual void copyMessage(const std::shared_ptr<MessageModel>& message) { }
    virtual void forwardMessage(const std::shared_ptr<MessageModel>& message) { }
    virtual void removeMessage(const std::shared_ptr<MessageModel>& message) { }
};

class JTChatMessageRichTextCellDelegate : public virtual JTChatMessageCommonDelegate {
public:
    // The card's link text.
    virtual void showRichTextContent(const std::string& text) { }
};

class JTVoiceTableViewCellDelegate : public virtual JTChatMessageCommonDelegate {
public:
    virtual void makeVoIPMessage() { }
};

// The urgent-letter bubbles: delete, the sender's page and, for an own letter, the list of
// members who have not read it (`creatorID` is left out of it).
class JTChatJmxTextCellDelegate : public virtual JTChatMessageCommonDelegate {
public:
    virtual void removeMessage(const std::shared_ptr<MessageModel>& message) { }
    virtual void copyMessage(const std::shared_ptr<MessageModel>& message) { }
    virtual void forwardMessage(const std::shared_ptr<MessageModel>& message) { }
    virtual void showUnreadMemberList(
        const std::vector<std::string>& unread, const std::string& creatorID)
    {
    }
};

class JTChatJmxAudioCellDelegate : public virtual JTChatMessageCommonDelegate {
public:
    virtual void removeMessage(const std::shared_ptr<MessageModel>& message) { }
    virtual void forwardMessage(const std::shared_ptr<MessageModel>& message) { }
    virtual void showUnreadMemberList(
        const std::vector<std::string>& unread, const std::string& creatorID)
    {
    }
};
