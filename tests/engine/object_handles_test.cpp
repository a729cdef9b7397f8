// Object handles: resolving, stale handles after the object is gone, slot reuse with a new
// generation, and lookups from another thread.
#include "engine/object_handles.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/variant.h"
#include "util/error.h"

namespace kolvane {
namespace {

// Exercises the table that maps integer handles to live host objects. An object enters the table
// when its Handle is first asked for and leaves it when destroyed, after which the old number must
// raise. The table is one process-wide instance, so the tests compare live counts with an earlier
// reading instead of a fixed number. This subclass gives typed lookups a class to tell apart from
// a plain HostObject.
class Query : public HostObject {
  public:
    std::string ClassName() const override { return "TQuery"; }
};

std::string InvalidMessage(std::int32_t handle) {
    return "Invalid object reference (" + std::to_string(handle) + ")";
}

void ExpectInvalid(std::int32_t handle) {
    try {
        ResolveHandle(handle);
        ADD_FAILURE() << "handle " << handle << " resolved";
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), "EInvalidPointer");
        EXPECT_EQ(error.Message(), InvalidMessage(handle));
    }
}

TEST(ObjectHandles, ResolveGivesTheObject) {
    Query query;
    HostObject plain;
    const std::int32_t handle = query.Handle();
    EXPECT_GT(handle, 0);
    EXPECT_EQ(query.Handle(), handle);  // stable
    EXPECT_EQ(ResolveHandle(handle), &query);
    EXPECT_EQ(ResolveHandle(handle)->ClassName(), "TQuery");
    EXPECT_EQ(ResolveHandleAs<Query>(handle), &query);
    EXPECT_EQ(ResolveHandleAs<Query>(plain.Handle()), nullptr);  // another class
    EXPECT_EQ(ResolveHandle(plain.Handle())->ClassName(), "TObject");
    EXPECT_NE(plain.Handle(), handle);
    // Zero stands for no object: it resolves to null without raising, which is why the invalid
    // handles tested further down leave it out.
    EXPECT_EQ(ResolveHandle(0), nullptr);
}

TEST(ObjectHandles, TravelAsIntegerValues) {
    Query query;
    const Variant value = ObjectToVariant(&query);
    EXPECT_EQ(value.Kind(), VarKind::Integer);
    EXPECT_EQ(value.ToInteger(), query.Handle());
    EXPECT_EQ(ResolveHandle(value.ToInteger()), &query);
    EXPECT_EQ(ObjectToVariant(nullptr).ToInteger(), 0);
}

TEST(ObjectHandles, StaleAndUnknownHandlesRaise) {
    auto query = std::make_unique<Query>();
    const std::int32_t handle = query->Handle();
    // Read after Handle() has entered the object in the table, so destroying it must lower the
    // count by exactly one.
    const std::size_t live = ObjectHandles::Instance().LiveCount();
    query.reset();
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), live - 1);
    ExpectInvalid(handle);
    for (std::int32_t bogus : {1, 42, -5, INT32_MAX}) ExpectInvalid(bogus);
}

TEST(ObjectHandles, ReusedSlotDoesNotResolveTheOldHandle) {
    auto first = std::make_unique<Query>();
    const std::int32_t oldHandle = first->Handle();
    first.reset();
    // The freed slot is taken again (last freed, first reused) with a new generation.
    auto second = std::make_unique<Query>();
    const std::int32_t newHandle = second->Handle();
    // Masking with kMaxIndex keeps the slot part of a handle. Equal slots with unequal whole
    // handles mean that only the generation above those bits has changed.
    EXPECT_EQ(newHandle & ObjectHandles::kMaxIndex, oldHandle & ObjectHandles::kMaxIndex);
    EXPECT_NE(newHandle, oldHandle);
    EXPECT_EQ(ResolveHandle(newHandle), second.get());
    ExpectInvalid(oldHandle);
}

TEST(ObjectHandles, MoreThanAMillionObjectsHoldHandlesAtOnce) {
    // As many as the items of a large XML document a script walks: each keeps its handle.
    std::vector<Query> objects(1200000);
    std::vector<std::int32_t> handles;
    handles.reserve(objects.size());
    // The vector is never resized after this, so the object addresses compared below stay valid.
    for (Query& object : objects) handles.push_back(object.Handle());
    // Samples 1190 handles, from index 0 to 1199701, instead of 1.2 million; the stride misses the
    // last object, so that one is checked separately.
    for (std::size_t i = 0; i < objects.size(); i += 1009) {
        ASSERT_EQ(ResolveHandle(handles[i]), &objects[i]);
    }
    EXPECT_EQ(ResolveHandle(handles.back()), &objects.back());
}

TEST(ObjectHandles, ObjectsWithoutHandlesCostNothing) {
    const std::size_t live = ObjectHandles::Instance().LiveCount();
    { Query neverAsked; }
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), live);
}

TEST(ObjectHandles, ConcurrentCreationAndLookup) {
    // One thread creates and frees objects while another resolves a long-lived one.
    Query stable;
    const std::int32_t stableHandle = stable.Handle();
    std::thread maker([] {
        for (int i = 0; i < 20000; ++i) {
            Query temporary;
            const std::int32_t handle = temporary.Handle();
            // A mismatch on this thread ends the whole process instead of being recorded as a test
            // failure.
            if (ResolveHandle(handle) != &temporary) std::abort();
        }
    });
    int resolved = 0;
    // Each correct lookup adds one, so a single comparison after the join covers the 20000
    // lookups.
    for (int i = 0; i < 20000; ++i) resolved += ResolveHandle(stableHandle) == &stable;
    maker.join();
    EXPECT_EQ(resolved, 20000);
}

}  // namespace
}  // namespace kolvane
