// The payload records a message carries beside its text: picture, voice, video, file,
// location and notice. Every field is text as the stanza or the app gives it, never a number.
#pragma once

#include "app/EIM_XMPP/Model/IMDataObject.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string>

// Holds message payloads and upload results as strings, with no logic beyond the static parsers. A
// parser starts from an empty record and copies over just the keys named in its body, so whatever
// an upload answer does not supply stays empty until other code sets it. That matters on a
// forward, where forwardKind in NRIMChatManager.cpp refuses a payload whose required field is
// empty. The last two classes stand apart from IMDataObject and carry nothing but an upload's
// result.
class ChatImageDataModel : public IMDataObject {
public:
    std::string middleLink;
    std::string originalLink;
    std::string smallLink;
    std::string imageName;
    std::string imagePath;
    std::string fileLength;
    std::string width;
    std::string height;
    std::string messageID;
    std::string imageRelativePath;
};

class ChatVoiceDataModel : public IMDataObject {
public:
    std::string voiceUrl;
    std::string voicePath;
    std::string voiceName;
    std::string thread;
    std::string duration;
    std::string voiceRelativePath;
};

class ChatVideoModel : public IMDataObject {
public:
    std::string videoName;
    // Filled from the answer's "size", not from its "duration"; the playing time goes to
    // videoPlyaTime.
    std::string videoLenth;
    std::string videoDowloadUrl;
    std::string videoImageLink;
    std::string videoPlyaTime;
    std::string width;
    std::string height;
    std::string thread;
    std::string measure;

    // From an upload answer: middle_link, original_link, measure, size, duration.
    [[nodiscard]] static std::shared_ptr<ChatVideoModel> pareVideoByDic(
        const foundation::Value& answer);
};

class FileModel : public IMDataObject {
public:
    std::string size;
    std::string orignal_link;
    // filePareByDic leaves this empty and a forward fails without it, so it has to be set
    // separately.
    std::string fileName;

    // From an upload answer: original_link, size.
    [[nodiscard]] static std::shared_ptr<FileModel> filePareByDic(const foundation::Value& answer);
};

// A forward needs original_link, both coordinates, fileLength, width, height and location_desc to
// be non-empty, and the link must also pass the image type check; title is not tested.
class LocationDataModel : public IMDataObject {
public:
    std::string fileName;
    std::string fileType;
    std::string original_link;
    std::string middle_link;
    std::string small_link;
    std::string fileLength;
    std::string width;
    std::string height;
    std::string latitude;
    std::string longitude;
    std::string title;
    std::string location_desc;
    std::string imagePath;
    std::string imageRelativePath;
};

class SystemMessageModel : public IMDataObject {
public:
    std::string title;
    std::string content;
    std::string time;
    std::string promulgator;
};

// Upload answers (not archived).
class ImageModel {
public:
    std::string measure;
    std::string middle_link;
    std::string original_link;
    std::string small_link;
    std::string dataLength;
    std::string thread;
    std::string imgeName;

    [[nodiscard]] static std::shared_ptr<ImageModel> pareImgeByDic(const foundation::Value& answer);
};

class VoiceModel {
public:
    std::string duration;
    std::string link;
    std::string name;
    std::string thread;

    [[nodiscard]] static std::shared_ptr<VoiceModel> pareByDic(const foundation::Value& answer);
};
