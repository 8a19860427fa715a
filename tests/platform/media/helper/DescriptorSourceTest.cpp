// The player's sources in the registry of this process: every address an installed element would
// read, whatever class the element gives itself, makes the refused source, which reads nothing;
// only the player's own scheme makes the descriptor source.
#include "platform/media/helper/DescriptorSource.h"

#include "platform/media/helper/Pipeline.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class DescriptorSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problem;
        ASSERT_TRUE(media::helper::initGStreamer(problem)) << problem;
    }
};

// The factory that GStreamer makes for `uri` when something asks for a source, "" when none.
std::string sourceFor(const std::string& uri)
{
    GError* error = nullptr;
    GstElement* element = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, &error);
    if (error)
        g_error_free(error);
    if (!element)
        return "";
    GstElementFactory* factory = gst_element_get_factory(element);
    std::string name = factory ? GST_OBJECT_NAME(factory) : "";
    gst_object_unref(gst_object_ref_sink(element));
    return name;
}

// The address handlers of this machine that read, with the factory that brought each protocol.
std::set<std::pair<std::string, std::string>> readingProtocols()
{
    std::set<std::pair<std::string, std::string>> found;
    GList* factories = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
    for (GList* item = factories; item; item = item->next) {
        auto* factory = static_cast<GstElementFactory*>(item->data);
        if (gst_element_factory_get_uri_type(factory) != GST_URI_SRC)
            continue;
        for (const gchar* const* name = gst_element_factory_get_uri_protocols(factory);
             name && *name; ++name)
            found.emplace(*name, GST_OBJECT_NAME(factory));
    }
    gst_plugin_feature_list_free(factories);
    return found;
}

TEST_F(DescriptorSourceTest, EveryOtherAddressMakesTheRefusedSource)
{
    const auto protocols = readingProtocols();
    // Handlers whose class does not say "Source" are among them on this machine.
    for (const char* factory : { "pushfilesrc", "splitmuxsrc", "testsrcbin", "filesrc" }) {
        SCOPED_TRACE(factory);
        GstElementFactory* found = gst_element_factory_find(factory);
        ASSERT_NE(found, nullptr) << "the test needs this element installed";
        gst_object_unref(found);
    }
    int checked = 0;
    for (const auto& [protocol, factory] : protocols) {
        if (factory == media::helper::kDescriptorSourceName)
            continue;
        SCOPED_TRACE(protocol + " (" + factory + ")");
        EXPECT_EQ(sourceFor(protocol + "://host/clip.mov"), media::helper::kRefusedSourceName);
        ++checked;
    }
    EXPECT_GT(checked, 10);
    // As a reference movie or a playlist would write them.
    for (const std::string uri : { "pushfile:///tmp/clip.mov", "splitmux:///tmp/part%02d.mp4",
             "testbin://audio,num-buffers=1", "file:///etc/passwd", "fd://0",
             "http://example.com/clip.mov" }) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(sourceFor(uri), media::helper::kRefusedSourceName);
    }
    EXPECT_EQ(sourceFor(media::helper::descriptorUri(3)), media::helper::kDescriptorSourceName);
}

}  // namespace
