/*
 * Checks two static helpers: the lookup that turns a file type number into dialog filters, and the
 * translation of stored paths when a file is opened or saved. The first test only reads the
 * returned tables. The second builds a small project folder on disk and runs stored paths against
 * it. Neither test creates an application object or a graphics device.
 */
#include "app/ZTUtil.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(ZTUtil, FileTypeFilters)
{
    const v::FileDialogOptions project = ZTUtil::GetFileTypeFilters(ZTFileType::PROJECT);
    EXPECT_TRUE(project.mFilters.size() == 2 && project.mFilters[0].first == "ztproj" &&
                project.mFilters[0].second == "Zentrope Project" && project.mFilters[1].first == "xml" &&
                project.mFilters[1].second == "Zentrope XML Project");
    EXPECT_TRUE(project.mFileName.empty() && project.mFolder.empty());

    // Types 0, 7 and -1 have no filters and give an empty list rather than an error.
    const struct {
        int mType;
        size_t mCount;
    } rows[] = {{0, 0}, {1, 10}, {2, 2}, {3, 9}, {4, 6}, {5, 7}, {6, 6}, {7, 0}, {-1, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(ZTUtil::GetFileTypeFilters(row.mType).mFilters.size(), row.mCount) << row.mType;

    const auto shader = ZTUtil::GetFileTypeFilters(ZTFileType::SHADER).mFilters;
    for (const char* e : {"txt", "fs", "vs", "fsh", "vsh"})
        EXPECT_TRUE(std::any_of(shader.begin(), shader.end(), [&](const auto& f) { return f.first == e; })) << e;
}

TEST(ZTUtil, OpenPathsAreFoundBesideTheProject)
{
    // The folder and its contents are deleted when this object goes out of scope, so it has to
    // outlive the checks below.
    Poco::TemporaryFile root;
    const std::string folder = root.path() + "/project";
    Poco::File(folder + "/shaders").createDirectories();
    std::ofstream(folder + "/shaders/a.frag") << "x";
    std::ofstream(folder + "/b.frag") << "x";
    std::ofstream(folder + "/p.ztproj") << "x";
    const std::string project = folder + "/p.ztproj";

    const struct {
        std::string mPath;
        std::string mProject;
        std::string mExpected;
    } rows[] = {
        {"shaders/a.frag", project, folder + "/shaders/a.frag"},       // moved together with the project
        {"C:\\Users\\me\\b.frag", project, folder + "/b.frag"},         // written on another system
        {"/nowhere/b.frag", project, folder + "/b.frag"},               // file name beside the project
        {folder + "/shaders/a.frag", project, folder + "/shaders/a.frag"}, // exists as stored
        {"missing.frag", project, "missing.frag"},                      // found nowhere
        {"shaders/a.frag", "", "shaders/a.frag"},                       // only the documents steps run
        {"", project, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ZTUtil::TransformFileOpenPath(row.mPath, row.mProject), row.mExpected) << row.mPath;
    // Saving keeps the path exactly as given, even in another system's spelling; the search beside
    // the project belongs to opening.
    EXPECT_EQ(ZTUtil::TransformFileSavePath("C:\\x\\y.png"), "C:\\x\\y.png");
}

} // namespace
