// What the library says of itself, and the lifecycle of its objects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_fixture.h"
#include "refhost/host_error.h"
#include "refhost/host_string.h"

using namespace testing_support;

namespace {

// Checks the library from outside its cook: its self-description, the creation and destruction of
// objects, the empty info table, and the errors raised when a library cannot be used. The
// description is read through the host's summary and also by filling a raw record, which shows
// which texts are set, how often and in what order. Asking twice here shows that the answer does
// not change after the first call.
TEST(PluginDescription, DeclaresTypeLabelVersionAndInputRange)
{
    for (int call = 0; call < 2; ++call) {
        const refhost::PluginInfo info = plugin().describe();
        EXPECT_EQ(info.interfaceVersion, 8);
        EXPECT_EQ(info.operatorType, "Stagra");
        EXPECT_EQ(info.operatorLabel, "Stagra CHOP");
        EXPECT_EQ(info.minimumInputs, 0);
        EXPECT_EQ(info.maximumInputs, 3);
        EXPECT_FALSE(info.authorName.empty());
        EXPECT_FALSE(info.authorContact.empty());
    }
}

TEST(PluginDescription, LeavesTheIconTextAndUnknownFieldsAlone)
{
    refhost::HostText type, label, icon, authorName, authorContact;
    PluginDescription description{-1, &type, &label, &icon, -1, -1, &authorName, &authorContact};
    plugin().fillPluginInfo(&description);
    EXPECT_EQ(icon.setCount, 0);
    EXPECT_EQ(type.setCount, 1);
    EXPECT_EQ(label.setCount, 1);
    EXPECT_EQ(authorName.setCount, 1);
    EXPECT_EQ(authorContact.setCount, 1);
}

// A description text that notes, in one log shared by all of them, when it is set.
class LoggedText final : public HostString
{
public:
    // Keeps a reference to the log and the bare pointer to the field name, so both must outlive
    // this object.
    LoggedText(const char* field, std::vector<std::string>& log) : field(field), log(log) {}
    // Ignores the text itself and records just the field; returning true tells the plug-in that
    // the text was taken.
    bool SetText(const char*) override
    {
        log.push_back(field);
        return true;
    }

private:
    const char* field;
    std::vector<std::string>& log;
};

TEST(PluginDescription, SetsItsTextsInTheRecordsOrder)
{
    // Declared before the texts that refer to it, so it is destroyed after them.
    std::vector<std::string> log;
    LoggedText type("type", log), label("label", log), icon("icon", log), author("author", log),
        contact("contact", log);
    PluginDescription description{-1, &type, &label, &icon, -1, -1, &author, &contact};
    plugin().fillPluginInfo(&description);
    // The icon text is supplied too, so its absence from the log shows that it was skipped.
    EXPECT_EQ(log, (std::vector<std::string>{"type", "label", "author", "contact"}));
}

TEST(Lifecycle, DestroyingNullDoesNothing) { plugin().destroyInstance(nullptr); }

// All 100 objects exist together before the first is destroyed, in the order they were made. There
// is no assertion: the test passes by finishing without a crash.
TEST(Lifecycle, ObjectsAreIndependentAndEachIsDestroyedOnce)
{
    std::vector<CHOP_CPlusPlusBase*> objects;
    for (int object = 0; object < 100; ++object)
        objects.push_back(plugin().createInstance(nullptr));
    for (CHOP_CPlusPlusBase* object : objects)
        plugin().destroyInstance(object);
}

TEST(InfoTable, IsDeclaredEmptyRowByRow)
{
    Instance instance;
    // Each field starts different from its expected value, so a field left unset fails. The call
    // returns true even though the table has no rows.
    InfoTableSize size{5, 6, true};
    EXPECT_TRUE(instance->FillInfoTableSize(&size));
    EXPECT_EQ(size.rowCount, 0);
    EXPECT_EQ(size.columnCount, 0);
    EXPECT_FALSE(size.byColumn);
}

TEST(PluginLibrary, NamesThePathThatDoesNotLoad)
{
    try {
        refhost::PluginLibrary library("/nonexistent/StagraCHOP.so");
        FAIL() << "loaded";
    } catch (const refhost::HostError& error) {
        // Looks for the host's own part of the message, leaving room for further text around it.
        EXPECT_NE(
            std::string(error.what()).find("cannot load plug-in '/nonexistent/StagraCHOP.so'"),
            std::string::npos)
            << error.what();
    }
}

} // namespace

namespace {

TEST(PluginLibrary, NamesTheMissingExport)
{
    // This library is found and loads, so the failure comes from looking up its exports. The whole
    // message is compared, since it must name the one that is absent.
    const std::string path = refhost::libraryBesideExecutable("missing_export");
    try {
        refhost::PluginLibrary library(path);
        FAIL() << "loaded";
    } catch (const refhost::HostError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "plug-in '" + path + "' does not export DestroyCHOPInstance");
    }
}

} // namespace
