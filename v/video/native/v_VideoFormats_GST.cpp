#include "v/video/native/v_VideoFormats_GST.h"

#include "v/core/logging/v_Log.h"

#include <algorithm>
#include <mutex>

namespace v {

namespace {

bool IsAllowed(const gchar* name)
{
    return name && std::find(kVideoElementFactories.begin(), kVideoElementFactories.end(), std::string_view(name)) !=
                       kVideoElementFactories.end();
}

// Decode bins choose among these kinds, from those ranked marginal or above.
bool IsChoosable(GstElementFactory* factory)
{
    return gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_DECODABLE) ||
           gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_AUDIOVIDEO_SINKS);
}

} // namespace

void RestrictToVideoFormats()
{
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        Poco::Logger& logger = GetLogger("v.gst.VideoFormats");
        GList* features = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
        size_t found = 0;
        for (GList* item = features; item; item = item->next) {
            auto* feature = GST_PLUGIN_FEATURE(item->data);
            if (IsAllowed(gst_plugin_feature_get_name(feature))) {
                ++found;
                if (gst_plugin_feature_get_rank(feature) < GST_RANK_MARGINAL)
                    gst_plugin_feature_set_rank(feature, GST_RANK_MARGINAL);
            } else if (gst_plugin_feature_get_rank(feature) != GST_RANK_NONE &&
                       IsChoosable(GST_ELEMENT_FACTORY(feature))) {
                gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
            }
        }
        gst_plugin_feature_list_free(features);
        if (found < kVideoElementFactories.size()) {
            std::string missing;
            for (std::string_view name : kVideoElementFactories) {
                GstPluginFeature* feature =
                    gst_registry_lookup_feature(gst_registry_get(), std::string(name).c_str());
                if (feature)
                    gst_object_unref(feature);
                else
                    missing += (missing.empty() ? "" : ", ") + std::string(name);
            }
            logger.warning("Video elements not installed, their formats cannot be played: " + missing);
        }
    });
}

std::string DescribeRefusedStream(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT)
        return "";
    const GstStructure* structure = gst_message_get_structure(message);
    if (!structure || !gst_structure_has_name(structure, "missing-plugin"))
        return "";
    // Structure names are restricted to a few plain characters, so the media type can go into a log line.
    std::string type = "of an unknown type";
    GstCaps* caps = nullptr;
    if (gst_structure_get(structure, "detail", GST_TYPE_CAPS, &caps, nullptr) && caps) {
        if (gst_caps_get_size(caps) > 0)
            type = "'" + std::string(gst_structure_get_name(gst_caps_get_structure(caps, 0))) + "'";
        gst_caps_unref(caps);
    }
    return "Refused a stream " + type + ": it is not one of the video formats the player offers";
}

} // namespace v
