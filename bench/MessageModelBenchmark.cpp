// Speed of the IM message record on its hot paths: a received chat stanza parsed into a
// MessageModel (stanza element already built by the stream), and a picture message archived
// and unarchived as the app's message table stores it.
#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "platform/foundation/Locale.h"
#include "platform/xmpp/XmlElement.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void setUp()
{
    auto me = NRIMPersonal::shareInstance();
    me->appkey = "#k1";
    me->userName = "alice_c1";
    ImAddress::setDomain("orbalt.test");
    ImAddress::setImServerHostName("orbalt.test");
}

const char* kChat
    = "<message xmlns=\"jabber:client\" type=\"chat\" id=\"6F1C29E4-B07A-4D58-83E2-C1A09B7D3F56\" "
      "from=\"bob_c1#k1@orbalt.test/Smack\" to=\"alice_c1#k1@orbalt.test/Smack\" "
      "guid=\"5f0c2a1b9e\" sendtimestamp=\"1767229200123\" "
      "fromFullJID=\"bob_c1#k1@orbalt.test/Smack\">"
      "<x xmlns=\"jabber:x:message:extraData\">{\"k\":1}</x>"
      "<thread>0C7E3B52-8D1A-4F36-9E0B-2A5D4C6F7E81</thread>"
      "<request xmlns=\"urn:xmpp:receipts\" type=\"arrive|read\"/>"
      "<body>下午三点开会，请准时参加。</body></message>";

void parseChat(benchmark::State& state, const char* zone)
{
    setUp();
    if (!foundation::TimeZone::setCurrent(zone))
        std::abort();
    auto stanza = xmpp::XmlElement::parse(kChat);
    if (!stanza)
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageModel::parsedByMessageStr(*stanza));
}

// The zone set by name, as the app runs after start-up.
void BM_ParseChatMessage(benchmark::State& state)
{
    parseChat(state, "Asia/Shanghai");
}
BENCHMARK(BM_ParseChatMessage);

// The host's zone, which the platform detects again on every date text.
void BM_ParseChatMessageHostZone(benchmark::State& state)
{
    parseChat(state, "");
}
BENCHMARK(BM_ParseChatMessageHostZone);

std::shared_ptr<MessageModel> pictureMessage()
{
    auto m = MessageModel::create();
    m->chatType = 0;
    m->fileType = MessageModel::kPicture;
    m->from = "alice_c1";
    m->to = "bob_c1";
    m->msg = "file msg";
    m->receivedTime = "2026-01-01 09:00:00";
    m->guid = "5f0c2a1b9e";
    auto image = std::make_shared<ChatImageDataModel>();
    image->originalLink = "http://files.orbalt.test/pafs/o/6F1C29E4.png";
    image->middleLink = "http://files.orbalt.test/pafs/m/6F1C29E4.png";
    image->smallLink = "http://files.orbalt.test/pafs/s/6F1C29E4.png";
    image->imageName = "IMG_0001.png";
    image->fileLength = "482133";
    image->width = "1080";
    image->height = "1920";
    image->messageID = m->messageID;
    image->imageRelativePath = "alice_c1/images/6F1C29E4.png";
    m->imageChatData = image;
    return m;
}

void BM_ArchivePictureMessage(benchmark::State& state)
{
    auto m = pictureMessage();
    for (auto _ : state)
        benchmark::DoNotOptimize(m->archivedData());
}
BENCHMARK(BM_ArchivePictureMessage);

void BM_UnarchivePictureMessage(benchmark::State& state)
{
    auto data = pictureMessage()->archivedData();
    if (!data)
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(IMDataObject::unarchive<MessageModel>(*data));
}
BENCHMARK(BM_UnarchivePictureMessage);

}  // namespace

BENCHMARK_MAIN();
