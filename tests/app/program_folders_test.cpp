/*
 * Checks how the program picks its folders, in two separate steps. ReadFolderInputs gathers facts
 * from the disk and the environment, and ResolveFolders turns such facts into the config, state
 * and videos folders. The table test builds the inputs by hand and so depends on nothing outside;
 * the second test makes real marker files and variables but resolves nothing.
 */
#include "app/program_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

struct FolderCase {
    const char* name;
    FolderInputs inputs;
    ProgramFolders expected;
};

// Fills the fields in the order they are declared, so a change to FolderInputs has to be followed
// here. The program folder and the home folder are the same in all cases.
FolderInputs Inputs(bool writable, bool portable, bool layout, const char* configHome = "",
                    const char* stateHome = "", const char* videos = "") {
    return {"/opt/fd", writable, portable, layout, "/home/u", configHome, stateHome, videos};
}

// Portable use: everything lives beside the program.
const ProgramFolders kPortable{false, "/opt/fd", "/opt/fd", "/opt/fd", "/opt/fd"};
// Installed use with no usable XDG value: each folder falls back to its usual place under the home
// folder.
const ProgramFolders kDefaults{true, "/opt/fd", "/home/u/.config/ferrodot",
                               "/home/u/.local/state/ferrodot", "/home/u/Videos/Ferrodot"};

TEST(ProgramFoldersTest, ResolvesEachLayout) {
    // The portable marker is the strongest, even where the folder is read-only or the layout
    // installed. Next, an installed layout or a read-only folder selects the home folders; being
    // able to write, as root can, does not undo the installed layout. A videos answer equal to the
    // home folder, with or without a final slash, means that none is configured, so Videos under
    // the home folder is used.
    const FolderCase cases[] = {
        {"writable folder", Inputs(true, false, false), kPortable},
        {"portable marker in a read-only folder", Inputs(false, true, false), kPortable},
        {"portable marker beats the installed layout", Inputs(true, true, true), kPortable},
        {"read-only folder", Inputs(false, false, false), kDefaults},
        {"installed layout written by root", Inputs(true, false, true), kDefaults},
        {"relative XDG values are ignored", Inputs(false, false, false, "cfg", "st"), kDefaults},
        {"XDG values set",
         Inputs(false, false, false, "/x/cfg", "/x/st", "/media/films"),
         {true, "/opt/fd", "/x/cfg/ferrodot", "/x/st/ferrodot", "/media/films/Ferrodot"}},
        {"xdg-user-dir answers the home folder", Inputs(false, false, false, "", "", "/home/u"),
         kDefaults},
        {"xdg-user-dir answers the home folder with a slash",
         Inputs(false, false, false, "", "", "/home/u/"), kDefaults},
        {"xdg-user-dir answers a relative path", Inputs(false, false, false, "", "", "Videos"),
         kDefaults},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramFolders got = ResolveFolders(c.inputs);
        EXPECT_EQ(got.installed, c.expected.installed);
        EXPECT_EQ(got.program, c.expected.program);
        EXPECT_EQ(got.config, c.expected.config);
        EXPECT_EQ(got.state, c.expected.state);
        EXPECT_EQ(got.videos, c.expected.videos);
    }
}

TEST(ProgramFoldersTest, ReadsMarkersAndEnvironment) {
    test::TempDir root;
    const std::string bin = root / "usr/bin";
    std::filesystem::create_directories(bin);
    test::ScopedEnv config("XDG_CONFIG_HOME", "/x/cfg");
    test::ScopedEnv state("XDG_STATE_HOME", "");
    test::ScopedEnv home("HOME", "/h");

    // Read before either marker exists, so both flags must be false.
    FolderInputs inputs = ReadFolderInputs(bin);
    EXPECT_EQ(inputs.programFolder, bin);
    EXPECT_TRUE(inputs.programFolderWritable);
    EXPECT_FALSE(inputs.portableMarker);
    EXPECT_FALSE(inputs.installedLayout);
    EXPECT_EQ(inputs.home, "/h");
    EXPECT_EQ(inputs.xdgConfigHome, "/x/cfg");
    EXPECT_EQ(inputs.xdgStateHome, "");

    std::filesystem::create_directories(root / "usr/share/ferrodot");
    // The marker is looked for beside bin, in ../share/ferrodot. It is empty, so its presence
    // alone counts.
    test::WriteFile(root / "usr/share/ferrodot/installed", "");
    EXPECT_TRUE(ReadFolderInputs(bin).installedLayout);
    test::WriteFile(bin + "/portable", "");
    EXPECT_TRUE(ReadFolderInputs(bin).portableMarker);
}

}  // namespace
}  // namespace ferrodot
