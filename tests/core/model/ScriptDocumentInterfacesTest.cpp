// The document's typed query: the one way layers above the model reach what a document offers.
#include "base/GenericException.h"
#include "tests/support/TestDocument.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Two interfaces an upper layer might own; the document below implements one of them through a
// part at a non-zero offset, so a wrong pointer adjustment shows.
class FirstService {
public:
    virtual ~FirstService() = default;
    [[nodiscard]] virtual int first() = 0;
};

class SecondService {
public:
    virtual ~SecondService() = default;
    [[nodiscard]] virtual int second() = 0;
};

class Part : public FirstService, public SecondService {
public:
    int first() override { return 1; }
    int second() override { return 2; }
};

class PartDocument : public test::TestDocument {
public:
    PartDocument() { provide<SecondService>(part); }
    void provideAgain(Part& other) { provide<SecondService>(other); }
    Part part;
};

TEST(ScriptDocumentInterfaces, FindsWhatWasProvidedAndNothingElse)
{
    PartDocument document;
    SecondService* second = document.find<SecondService>();
    ASSERT_EQ(second, static_cast<SecondService*>(&document.part));
    EXPECT_EQ(second->second(), 2);
    EXPECT_EQ(&document.get<SecondService>(), second);
    // Offered by the part too, but never provided: not found, and get says so.
    EXPECT_EQ(document.find<FirstService>(), nullptr);
    EXPECT_THROW(static_cast<void>(document.get<FirstService>()), GenericException);
    // The test document offers the library's interfaces as the program's does.
    EXPECT_EQ(document.find<BrowserDocument>(), static_cast<BrowserDocument*>(&document));
    EXPECT_EQ(document.find<ExportableDocument>(), static_cast<ExportableDocument*>(&document));
}

// More interfaces than the document keeps at positions of their own.
template <int N> class NumberedService {
public:
    virtual ~NumberedService() = default;
    [[nodiscard]] virtual int number() const { return N; }
};

template <int... N> class ManyServices : public test::TestDocument, public NumberedService<N>... {
public:
    ManyServices() { (provide<NumberedService<N>>(*this), ...); }
    // -1 when the document does not find it.
    template <int M> [[nodiscard]] int numberOf() const
    {
        const auto* service = find<NumberedService<M>>();
        return service ? service->number() : -1;
    }
};

TEST(ScriptDocumentInterfaces, EveryInterfaceIsFoundAndASecondRegistrationReplacesTheFirst)
{
    ManyServices<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19> document;
    EXPECT_EQ(document.numberOf<0>(), 0);
    EXPECT_EQ(document.numberOf<7>(), 7);
    EXPECT_EQ(document.numberOf<16>(), 16);
    EXPECT_EQ(document.numberOf<19>(), 19);
    EXPECT_EQ(document.find<BrowserDocument>(), static_cast<BrowserDocument*>(&document));
    EXPECT_EQ(document.find<SecondService>(), nullptr);

    PartDocument replaced;
    Part other;
    replaced.provideAgain(other);
    EXPECT_EQ(replaced.find<SecondService>(), static_cast<SecondService*>(&other));
}

} // namespace
} // namespace ostrel
