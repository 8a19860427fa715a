// Names and keys of the notifications the bubbles and the voice player share with the screens
// and senders. All are posted and delivered on the main queue.
#pragma once

namespace chatntf {

// Send progress and results, posted by every sender of the app.
inline constexpr const char* kSendProgress = "xmppSendProgressNtf";
inline constexpr const char* kSendComplete = "xmppSendCompleteNtf";
inline constexpr const char* kMessageIdKey = "messageIdKey";
inline constexpr const char* kProgressKey = "progressKey";
inline constexpr const char* kMessageModelKey = "messageModel";

// Voice playback.
inline constexpr const char* kAudioPlay = "chatAudioMsgPlayNtf";
inline constexpr const char* kAudioDidStart = "chatAudioMsgDidStartPlayNtf";
inline constexpr const char* kAudioDidEnd = "chatAudioMsgDidEndPlayNtf";
// Posted, without object, by the input bar at a voice start, a too-short press and the "+":
// whatever plays should stop.
inline constexpr const char* kAudioMsgEndPlay = "audioMsgEndPlayNtf";
// Posted by the urgent-letter pop-up: stop what plays ("稍后再听").
inline constexpr const char* kUrgentAudioDidEnd = "JMXChatAudioMsgDidEndPlayNtf";
inline constexpr const char* kUrgentAudioHasRead = "JMXChatAudioMsgHasReadedNtf";

}  // namespace chatntf
