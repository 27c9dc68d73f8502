// Factories, type registries, the appender cycle and rolling policies.
#include "fixture.h"

#include "support/helpers.h"

namespace {

using ObjectsTest = LoggingTest;

// What `print` writes, read back from a file.
template <typename Print> std::string printed(const fs::path &path, Print print)
{
    // "w+b" empties the file first, so one path serves many prints in a row, and binary mode keeps
    // the bytes as written.
    FILE *stream = platform_system().fopen(path.string().c_str(), "w+b");
    print(stream);
    // The close flushes what is still buffered; read any earlier, the file could look short or
    // empty.
    platform_system().fclose(stream);
    return readFile(path);
}

// The instance owns a heap copy of its name, so releasing one takes two frees.
struct Counted {
    char *name;
};
// Shared by the tests and not reset by countedDelete, so a test sets it to 0 just before the
// deletion it measures.
int countedDeletes = 0;
void *countedNew(const char *name)
{
    // This one name stands for a constructor that fails, which lets a test see how the factory
    // treats a null instance.
    if (strcmp(name, "refused") == 0)
        return nullptr;
    auto *instance = static_cast<Counted *>(platform().calloc(1, sizeof(Counted)));
    instance->name = sd_copy_string(name);
    return instance;
}
void countedDelete(void *instance)
{
    ++countedDeletes;
    // The name goes first, because its pointer is read out of the instance that the next line
    // frees.
    platform().free(static_cast<Counted *>(instance)->name);
    platform().free(instance);
}

TEST_F(ObjectsTest, FactoryMakesEachNameOnceAndReleasesEveryInstance)
{
    static const sd_factory_ops ops = {countedNew, countedDelete, nullptr};
    // Both the name and the operations are required; with either missing no factory is made.
    EXPECT_EQ(sd_factory_new(nullptr, &ops), nullptr);
    EXPECT_EQ(sd_factory_new("f", nullptr), nullptr);

    sd_factory *factory = sd_factory_new("f", &ops);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->instances->size, 20u);
    void *first = sd_factory_get(factory, "a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sd_factory_get(factory, "a"), first);
    EXPECT_EQ(sd_factory_get(factory, nullptr), nullptr);
    EXPECT_EQ(sd_factory_get(factory, "refused"), nullptr);
    // Asked twice on purpose: a refused name must leave no entry behind, which the count of 2
    // below confirms.
    EXPECT_EQ(sd_factory_get(factory, "refused"), nullptr);
    // Keyed by the instance's own copy: the caller's text may go away.
    std::string transient = "b";
    void *second = sd_factory_get(factory, transient.c_str());
    // The new text has the same length and overwrites the buffer in place. A table keyed by the
    // caller's pointer would now read "z" there and miss the lookup of "b".
    transient = "z";
    EXPECT_EQ(sd_factory_get(factory, "b"), second);
    // Only "a" and "b" are held: repeated gets, the null name and the refused name added nothing.
    EXPECT_EQ(factory->instances->count, 2u);

    countedDeletes = 0;
    // Turned on only here, so that the deletions that follow write their diagnostic lines to
    // standard error.
    fake.environment["SD_DEBUG"] = "";
    sd_factory_delete(factory);
    EXPECT_EQ(countedDeletes, 2);
    EXPECT_NE(standardError().find("sd_factory_delete['f',"), std::string::npos);
    sd_factory_delete(nullptr); // only the diagnostics
    EXPECT_NE(standardError().find("sd_factory_delete['(no name)',"), std::string::npos);
}

TEST_F(ObjectsTest, FactoryWithoutNewOrDeleteOperations)
{
    static const sd_factory_ops nothing = {nullptr, nullptr, nullptr};
    sd_factory *factory = sd_factory_new("bare", &nothing);
    // With no operation to make an instance, an unknown name gives null instead of a new entry.
    EXPECT_EQ(sd_factory_get(factory, "a"), nullptr);

    // Without delete only the table, the name and the factory go.
    static const sd_factory_ops keep = {countedNew, nullptr, nullptr};
    sd_factory *keeper = sd_factory_new("keeper", &keep);
    // This pointer is kept because the factory cannot release the instance; after the factory is
    // gone it is the only way to reach it.
    auto *instance = static_cast<Counted *>(sd_factory_get(keeper, "kept"));
    ASSERT_NE(instance, nullptr);
    countedDeletes = 0;
    sd_factory_delete(keeper);
    sd_factory_delete(factory);
    EXPECT_EQ(countedDeletes, 0);
    EXPECT_STREQ(instance->name, "kept");
    // The test owns the instance by now and frees it itself. This raises countedDeletes to 1, so
    // it has to come after the check for 0.
    countedDelete(instance);
}

TEST_F(ObjectsTest, AppenderFactoryComesWithItsPremadeObjects)
{
    // The first get also builds the factory. A name not seen before gets the stream type, the
    // layout "basic", no udata and the closed state.
    log4c_appender *x = log4c_appender_get("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(log4c_appender_get("x"), x);
    EXPECT_EQ(x->type, &log4c_appender_type_stream);
    EXPECT_EQ(x->layout, log4c_layout_get("basic"));
    EXPECT_EQ(x->isopen, 0);
    EXPECT_EQ(x->udata, nullptr);
    // The three are "x" and the pre-made "stderr" and "stdout". The count is taken before those
    // two are asked for, so it proves that they were there already.
    EXPECT_EQ(log4c_appender_factory->instances->count, 3u);
    EXPECT_EQ(log4c_appender_get("stderr")->udata, platform().standardError());
    EXPECT_EQ(log4c_appender_get("stdout")->udata, platform().standardOutput());

    // Through the layout "basic", the layout factory and its two layouts.
    EXPECT_EQ(log4c_layout_factory->instances->count, 2u);
    // First mention of "dated" in this test: the count of 2 above already included it, so it was
    // not made by this get.
    EXPECT_EQ(log4c_layout_get("dated")->type, &log4c_layout_type_dated);
    EXPECT_EQ(log4c_layout_get("basic")->type, &log4c_layout_type_basic);
    log4c_layout *other = log4c_layout_get("other");
    // Any name without a pre-made layout falls to the basic type, and "other" brings the count
    // from 2 to 3.
    EXPECT_EQ(other->type, &log4c_layout_type_basic);
    EXPECT_EQ(other->udata, nullptr);
    EXPECT_EQ(log4c_layout_factory->instances->count, 3u);

    // After a shutdown the next use starts afresh with the pre-made objects.
    resetLogging();
    EXPECT_NE(log4c_layout_get("only"), nullptr);
    // Again "basic" and "dated" plus the one just made; "other" did not outlive the shutdown.
    EXPECT_EQ(log4c_layout_factory->instances->count, 3u);
    // Layouts do not need appenders, so using the layout factory alone leaves the appender factory
    // unbuilt.
    EXPECT_EQ(log4c_appender_factory, nullptr);
}

TEST_F(ObjectsTest, TypeRegistries)
{
    EXPECT_EQ(log4c_layout_type_set(nullptr), nullptr);
    EXPECT_EQ(log4c_layout_type_get(nullptr), nullptr);
    EXPECT_EQ(log4c_appender_type_get(nullptr), nullptr);

    // Registered first so that the result of the next set is known, whatever the registry held
    // before.
    log4c_layout_type_set(&log4c_layout_type_basic);
    static const log4c_layout_type second = {"basic", nullptr};
    // A registry holds one type per name. Setting a second "basic" replaces the first and returns
    // the one replaced, which lets a caller put it back, as is done two lines on.
    EXPECT_EQ(log4c_layout_type_set(&second), &log4c_layout_type_basic);
    EXPECT_EQ(log4c_layout_type_get("basic"), &second);
    EXPECT_EQ(log4c_layout_type_set(&log4c_layout_type_basic), &second);
    EXPECT_EQ(log4c_layout_type_get("basic"), &log4c_layout_type_basic);

    log4c_appender_type_set(&log4c_appender_type_stream);
    log4c_appender_type_set(&log4c_appender_type_stream2);
    EXPECT_EQ(log4c_appender_type_get("stream2"), &log4c_appender_type_stream2);
    // Names are compared with case, so "Stream2" does not find "stream2".
    EXPECT_EQ(log4c_appender_type_get("Stream2"), nullptr);
    EXPECT_EQ(log4c_appender_type_get("rollingfile"), nullptr);
    // A new policy has the sizewin type all the same, as RollingPolicyInitAndFini checks; its
    // default does not depend on this lookup finding anything.
    EXPECT_EQ(log4c_rollingpolicy_type_get("sizewin"), nullptr);
    EXPECT_EQ(log4c_rollingpolicy_type_get(nullptr), nullptr);
}

TEST_F(ObjectsTest, AbsentObjectsGiveFixedAnswers)
{
    // The answers are not uniform and callers may rely on each: an absent appender has the
    // printable name "(nil)", an absent layout a null name. Opening, closing and appending give
    // -1, while fini of an absent policy counts as success with 0.
    EXPECT_STREQ(log4c_appender_get_name(nullptr), "(nil)");
    EXPECT_EQ(log4c_layout_get_name(nullptr), nullptr);
    EXPECT_EQ(log4c_appender_get_udata(nullptr), nullptr);
    EXPECT_EQ(log4c_appender_set_layout(nullptr, nullptr), nullptr);
    EXPECT_EQ(log4c_appender_set_type(nullptr, &log4c_appender_type_stream), nullptr);
    EXPECT_EQ(log4c_appender_set_udata(nullptr, this), nullptr);
    EXPECT_EQ(log4c_layout_set_type(nullptr, &log4c_layout_type_basic), nullptr);
    EXPECT_EQ(log4c_layout_format(nullptr, nullptr), nullptr);
    EXPECT_EQ(log4c_appender_open(nullptr), -1);
    EXPECT_EQ(log4c_appender_close(nullptr), -1);
    EXPECT_EQ(log4c_appender_append(nullptr, nullptr), -1);
    EXPECT_EQ(log4c_appender_get(nullptr), nullptr);
    EXPECT_EQ(log4c_appender_new(nullptr), nullptr);
    EXPECT_EQ(log4c_layout_get(nullptr), nullptr);
    EXPECT_EQ(log4c_layout_new(nullptr), nullptr);
    EXPECT_EQ(log4c_rollingpolicy_get(nullptr), nullptr);
    EXPECT_EQ(log4c_rollingpolicy_new(nullptr), nullptr);
    EXPECT_EQ(log4c_rollingpolicy_init(nullptr, nullptr), -1);
    EXPECT_EQ(log4c_rollingpolicy_fini(nullptr), 0);
    EXPECT_EQ(log4c_rollingpolicy_get_udata(nullptr), nullptr);
    EXPECT_EQ(log4c_rollingpolicy_get_file_udata(nullptr), nullptr);
    EXPECT_EQ(log4c_rollingpolicy_set_type(nullptr, nullptr), nullptr);
    // From here on nothing is returned, so the check is that the calls come back without touching
    // the null object.
    log4c_rollingpolicy_set_udata(nullptr, this);
    log4c_appender_delete(nullptr);
    log4c_layout_delete(nullptr);
    log4c_rollingpolicy_delete(nullptr);
}

TEST_F(ObjectsTest, PrintFormats)
{
    fs::path out = directory / "print.txt";
    log4c_category *category = log4c_category_get("a.b");
    log4c_appender *appender = log4c_appender_get("app");
    log4c_category_set_appender(category, appender);
    log4c_category_set_priority(category, 650);
    // Only "a.b" was asked for, yet it prints a parent "a": getting a category also links it to
    // the one above it. The priority 650 is printed as a level name, not as a number.
    EXPECT_EQ(printed(out, [&](FILE *s) { log4c_category_print(category, s); }),
              "{ name:'a.b' priority:INFO additive:1 appender:'app' parent:'a' }");
    EXPECT_EQ(printed(out, [&](FILE *s) { log4c_category_print(log4c_category_get("root"), s); }),
              "{ name:'root' priority:NOTSET additive:1 appender:'(nil)' parent:'(nil)' }");

    char udata[32];
    // C libraries differ in how %p shows a null pointer, so the expected text is produced at run
    // time instead of being written out.
    platform_snprintf(udata, sizeof udata, "%p", static_cast<void *>(nullptr));
    EXPECT_EQ(printed(out, [&](FILE *s) { log4c_appender_print(appender, s); }),
              std::string("{ name:'app' type:'stream' layout:'basic' isopen:0 udata:") + udata + "}");
    log4c_appender_set_type(appender, nullptr);
    log4c_appender_set_layout(appender, nullptr);
    EXPECT_EQ(printed(out, [&](FILE *s) { log4c_appender_print(appender, s); }),
              std::string("{ name:'app' type:'(not set)' layout:'(nil)' isopen:0 udata:") + udata + "}");

    log4c_layout *layout = log4c_layout_get("dated");
    EXPECT_EQ(printed(out, [&](FILE *s) { log4c_layout_print(layout, s); }),
              std::string("{ name:'dated' type:'dated' udata:") + udata + " }");
    log4c_layout_set_type(layout, nullptr);
    EXPECT_EQ(printed(out, [&](FILE *s) { log4c_layout_print(layout, s); }),
              std::string("{ name:'dated' type:'(no set)' udata:") + udata + " }");

    EXPECT_EQ(printed(out, [&](FILE *s) { log4c_rollingpolicy_print(log4c_rollingpolicy_get("p"), s); }),
              std::string("{ name:'p' udata:") + udata + "}");
    // All four calls write to one stream, so a single empty file shows that none of them wrote
    // anything.
    EXPECT_EQ(printed(out,
                      [&](FILE *s) {
                          log4c_category_print(nullptr, s);
                          log4c_appender_print(nullptr, s);
                          log4c_layout_print(nullptr, s);
                          log4c_rollingpolicy_print(nullptr, s);
                      }),
              "");
}

TEST_F(ObjectsTest, CycleOpensAndClosesAroundEveryEvent)
{
    log4c_appender *appender = recordingAppender("rec", log4c_layout_get("basic"));
    log4c_event event = {};
    event.category = "cat";
    event.priority = 300;
    event.message = "hello";
    for (int i = 0; i < 3; ++i) {
        // Nothing opens the appender beforehand: append itself opens it, writes and closes it, so
        // three events make three opens and three closes.
        EXPECT_EQ(log4c_appender_append(appender, &event), 0);
        EXPECT_EQ(appender->isopen, 0);
    }
    EXPECT_EQ(g_recorder.opens, 3);
    EXPECT_EQ(g_recorder.closes, 3);
    EXPECT_EQ(g_recorder.rendered.at(0), "ERROR    cat - hello\n");

    // A failed close is reported; the appender counts as closed.
    g_recorder.closeResult = -1;
    // The event has been appended by then, but the result of the close decides what append
    // returns. Had isopen stayed 1, the next event would skip its open.
    EXPECT_EQ(log4c_appender_append(appender, &event), -1);
    EXPECT_EQ(appender->isopen, 0);

    // A failed open drops the event: no append, no close.
    g_recorder = Recorder{};
    g_recorder.openResult = -1;
    EXPECT_EQ(log4c_appender_append(appender, &event), -1);
    EXPECT_EQ(log4c_appender_open(appender), -1);
    EXPECT_EQ(appender->isopen, 0);
    EXPECT_EQ(g_recorder.appends + g_recorder.closes, 0);
    g_recorder.openResult = 0;
    EXPECT_EQ(log4c_appender_open(appender), 0);
    EXPECT_EQ(log4c_appender_open(appender), 0); // already open: nothing called
    // The recorder counts attempts: the append whose open failed, the failed open and the
    // successful one make 3. The second call on the open appender did not reach it.
    EXPECT_EQ(g_recorder.opens, 3);
    EXPECT_EQ(appender->isopen, 1);
    // Deleting an open appender closes it.
    resetLogging();
    // The counters were zeroed above and no close has run since, so this one comes from the
    // deletion.
    EXPECT_EQ(g_recorder.closes, 1);
}

TEST_F(ObjectsTest, CycleWithMissingOperationsOrLayout)
{
    log4c_event event = {};
    event.category = "cat";
    event.message = "raw text";

    // Open and close are present and only append is missing, so any open counted below would come
    // from a cycle that should have been skipped.
    static const log4c_appender_type silent = {"silent", recorderOpen, nullptr, recorderClose};
    log4c_appender *mute = log4c_appender_get("mute");
    log4c_appender_set_type(mute, &silent);
    EXPECT_EQ(log4c_appender_append(mute, &event), 0);
    log4c_appender_set_type(mute, nullptr);
    EXPECT_EQ(log4c_appender_append(mute, &event), 0);
    // Covers both cases above: without an append operation, or without a type, append returns 0
    // before opening anything.
    EXPECT_EQ(g_recorder.opens, 0);

    // Without open and close the cycle still appends; isopen stays 0.
    static const log4c_appender_type appendOnly = {"appendOnly", nullptr, recorderAppend, nullptr};
    log4c_appender *plain = log4c_appender_get("plain");
    log4c_appender_set_type(plain, &appendOnly);
    log4c_appender_set_layout(plain, nullptr);
    EXPECT_EQ(log4c_appender_append(plain, &event), 0);
    EXPECT_EQ(plain->isopen, 0);

    // A layout without type, or a type without format, hands over the message.
    log4c_layout *untyped = log4c_layout_get("untyped");
    log4c_layout_set_type(untyped, nullptr);
    log4c_appender_set_layout(plain, untyped);
    EXPECT_EQ(log4c_appender_append(plain, &event), 0);
    static const log4c_layout_type formatless = {"formatless", nullptr};
    log4c_layout_set_type(untyped, &formatless);
    EXPECT_EQ(log4c_appender_append(plain, &event), 0);
    // One entry each for no layout, a layout without type and a type without format. The text has
    // no line end, since that comes from a layout.
    EXPECT_EQ(g_recorder.rendered, (std::vector<std::string>{"raw text", "raw text", "raw text"}));
}

// The operations are plain function pointers and cannot capture a test's variables, so results and
// call counts live here. They persist between tests; a test sets those it uses before it starts.
int initResult = 0;
int finiResult = 0;
int initCalls = 0;
int finiCalls = 0;
int testInit(log4c_rollingpolicy *, void *)
{
    ++initCalls;
    return initResult;
}
int testFini(log4c_rollingpolicy *)
{
    ++finiCalls;
    return finiResult;
}
// Only init and fini are supplied, which is enough for a test that never asks the policy to
// rotate.
const log4c_rollingpolicy_type kTestPolicyType = {"test", testInit, nullptr, nullptr, testFini};

TEST_F(ObjectsTest, RollingPolicyInitAndFini)
{
    initCalls = finiCalls = 0;
    initResult = -1;
    finiResult = 0;
    log4c_rollingpolicy *policy = log4c_rollingpolicy_get("p");
    EXPECT_EQ(log4c_rollingpolicy_get("p"), policy);
    EXPECT_EQ(policy->type, &log4c_rollingpolicy_type_sizewin);
    EXPECT_EQ(policy->flags, 0u);
    EXPECT_EQ(log4c_rollingpolicy_set_type(policy, &kTestPolicyType), &log4c_rollingpolicy_type_sizewin);

    // Never initialised: fini calls nothing.
    EXPECT_EQ(log4c_rollingpolicy_fini(policy), 0);
    EXPECT_EQ(finiCalls, 0);
    // A failing init still marks the policy initialised.
    int fileData = 0;
    // The caller gets the type's -1, but the file data is stored and bit 0 set, so a later fini
    // does reach testFini and can release what a partial init left.
    EXPECT_EQ(log4c_rollingpolicy_init(policy, &fileData), -1);
    EXPECT_EQ(policy->flags & 1u, 1u);
    EXPECT_EQ(log4c_rollingpolicy_get_file_udata(policy), &fileData);
    // A failing fini keeps it initialised, and its deletion keeps it allocated.
    finiResult = -1;
    fake.environment["SD_ERROR"] = "1";
    EXPECT_EQ(log4c_rollingpolicy_fini(policy), -1);
    EXPECT_EQ(policy->flags & 1u, 1u);
    log4c_rollingpolicy_delete(policy);
    EXPECT_NE(standardError().find("[ERROR] failed to fini rollingpolicy"), std::string::npos);
    // Reading the name after the deletion is valid only because the failed fini made the deletion
    // give up before freeing anything.
    EXPECT_STREQ(policy->name, "p");
    // With fini succeeding, bit 0 clears at last, and the policy is no longer held back from being
    // freed.
    finiResult = 0;
    EXPECT_EQ(log4c_rollingpolicy_fini(policy), 0);
    EXPECT_EQ(policy->flags & 1u, 0u);

    // Without a type: init stores the data and returns 0, flags unchanged.
    log4c_rollingpolicy_set_type(policy, nullptr);
    EXPECT_EQ(log4c_rollingpolicy_init(policy, nullptr), 0);
    EXPECT_EQ(policy->flags, 0u);
    // Only the first init reached testInit; the one without a type had nothing to call.
    EXPECT_EQ(initCalls, 1);
}

TEST_F(ObjectsTest, SizewinFiniReleasesTheParameters)
{
    log4c_rollingpolicy *policy = log4c_rollingpolicy_get("window");
    // On the heap and from the library's allocator, because fini frees it; the address of a local
    // variable could not be handed over here.
    auto *window = static_cast<log4c_sizewin_udata *>(sd_alloc_zeroed(1, sizeof(log4c_sizewin_udata)));
    *window = {20480, 5};
    log4c_rollingpolicy_set_udata(policy, window);
    EXPECT_EQ(log4c_rollingpolicy_get_udata(policy), window);
    // Needed before fini: on a policy that was never initialised fini does nothing, and the block
    // would stay allocated.
    EXPECT_EQ(log4c_rollingpolicy_init(policy, nullptr), 0);
    EXPECT_EQ(log4c_rollingpolicy_fini(policy), 0);
    EXPECT_EQ(log4c_rollingpolicy_get_udata(policy), nullptr); // released; ASan reports a leak otherwise
    EXPECT_EQ(standardError(), "");                            // writes nothing
}

TEST_F(ObjectsTest, RollingPolicyDiagnostics)
{
    fake.environment["SD_DEBUG"] = "";
    log4c_rollingpolicy *policy = log4c_rollingpolicy_get("p");
    log4c_rollingpolicy_init(policy, nullptr);
    sd_factory_delete(log4c_rollingpolicy_factory); // deletes the policy
    // The global would go on pointing at the freed factory, and whatever used or deleted it next
    // would touch released memory.
    log4c_rollingpolicy_factory = nullptr;
    // The null calls supply the "(no name" lines expected below, which the policy named "p" cannot
    // produce.
    log4c_rollingpolicy_fini(nullptr);
    log4c_rollingpolicy_delete(nullptr);
    std::string text = standardError();
    // Each text is only the start of a line, so the pointer values after it do not matter.
    // Presence is checked, not order, and the failing text is named in the message.
    for (const char *expected :
         {"log4c_rollingpolicy_new[ ", "new policy name='p'", "log4c_rollingpolicy_fini['p'",
          "log4c_rollingpolicy_delete['p'", "freeing policy name", "freeing this rolling policy instance",
          "log4c_rollingpolicy_fini['(no name", "log4c_rollingpolicy_delete['(no name)'"})
        EXPECT_NE(text.find(std::string("[DEBUG] ") + expected), std::string::npos) << expected;
}

} // namespace
