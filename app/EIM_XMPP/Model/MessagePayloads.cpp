// Payload records built from the upload server's answers.
#include "app/EIM_XMPP/Model/MessagePayloads.h"

#include <cmath>
#include <string>

namespace {

// The text under `key` as the answer gives it; numbers as their description, missing as "".
std::string textOf(const foundation::Value& answer, std::string_view key)
{
    const foundation::Value& v = answer[key];
    if (v.isString())
        return v.string();
    if (v.isIntegral() && !v.isBool())
        return std::to_string(v.longLongValue());
    if (v.isNumber()) {
        // Sizes and durations come as JSON numbers; a whole one is written as an exact
        // integer, never in exponent form.
        double d = v.doubleValue();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18)
            return std::to_string(static_cast<long long>(d));
        return v.description();
    }
    return {};
}

}  // namespace

std::shared_ptr<ChatVideoModel> ChatVideoModel::pareVideoByDic(const foundation::Value& answer)
{
    auto model = std::make_shared<ChatVideoModel>();
    model->videoImageLink = textOf(answer, "middle_link");
    model->videoDowloadUrl = textOf(answer, "original_link");
    model->measure = textOf(answer, "measure");
    model->videoLenth = textOf(answer, "size");
    model->videoPlyaTime = textOf(answer, "duration");
    return model;
}

std::shared_ptr<FileModel> FileModel::filePareByDic(const foundation::Value& answer)
{
    auto model = std::make_shared<FileModel>();
    model->orignal_link = textOf(answer, "original_link");
    model->size = textOf(answer, "size");
    return model;
}

std::shared_ptr<ImageModel> ImageModel::pareImgeByDic(const foundation::Value& answer)
{
    auto model = std::make_shared<ImageModel>();
    model->measure = textOf(answer, "measure");
    model->middle_link = textOf(answer, "middle_link");
    model->original_link = textOf(answer, "original_link");
    model->small_link = textOf(answer, "small_link");
    model->imgeName = textOf(answer, "fileName");
    return model;
}

std::shared_ptr<VoiceModel> VoiceModel::pareByDic(const foundation::Value& answer)
{
    auto model = std::make_shared<VoiceModel>();
    model->duration = textOf(answer, "duration");
    model->link = textOf(answer, "original_link");
    return model;
}
