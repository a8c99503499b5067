/*
 * Checks that the default texts in the items' property tables agree with what newly made objects
 * report. One test names its classes by hand, while the other walks the class registry and
 * compares field by field through getProperty. A default changed in a constructor but not in the
 * table, or the other way round, therefore fails here.
 */
#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/checks/Timer.h"
#include "app/items/checks/VariableCheck.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/save/SaveItem.h"
#include "app/items/schedule/ScheduleItem.h"
#include "app/items/variables/DataSourceItem.h"
#include "app/items/variables/ODBCDataSource.h"
#include "app/items/variables/VariableSetter.h"
#include "app/loadtest/ThreadItem.h"
#include "base/Text.h"
#include "core/model/PropertyFields.h"
#include "tests/support/PropertyTableDefaults.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

TEST(ItemPropertyTablesTest, DefaultsOfTheItemTablesAreThoseOfNewObjects)
{
    expectDefaultsOfNewObject<Timer>("Timer");
    expectDefaultsOfNewObject<VariableCheck>("VariableCheck");
    expectDefaultsOfNewObject<ContentCheckItem>("ContentCheckItem");
    expectDefaultsOfNewObject<Assertion>("Assertion");
    expectDefaultsOfNewObject<AssertionFailure>("AssertionFailure");
    expectDefaultsOfNewObject<Parameter>("Parameter");
    expectDefaultsOfNewObject<FormPartItem>("FormPartItem");
    expectDefaultsOfNewObject<Request>("Request");
    expectDefaultsOfNewObject<ThreadItem>("ThreadItem");
    expectDefaultsOfNewObject<SaveItem>("SaveItem");
    expectDefaultsOfNewObject<ScheduleItem>("ScheduleItem");
    expectDefaultsOfNewObject<VariableSetter>("VariableSetter");
    expectDefaultsOfNewObject<DataSourceItem>("DataSourceItem");
    expectDefaultsOfNewObject<ODBCDataSource>("ODBCDataSource");
}

// The same for every class the program can make whose table describes itself, found through the
// class registry rather than a list kept by hand: a new object reads each default of its own
// table, as getProperty gives it.
TEST(ItemPropertyTablesTest, EveryDescribedTableOfTheClassRegistryGivesTheDefaultsOfNewObjects)
{
    // Counts the classes really compared. The loop passes over classes silently, so without the
    // minimum below it could compare nothing and still succeed.
    int checked = 0;
    for (const RuntimeClass* runtimeClass : ClassRegistry::getAll()) {
        // Classes without a create function cannot be instantiated, so there is no new object to
        // read from.
        if (!runtimeClass->create)
            continue;
        const std::shared_ptr<const ClassFields> fields = PropertyFields::find(*runtimeClass);
        if (!fields)
            continue;
        SCOPED_TRACE(runtimeClass->name);
        const std::unique_ptr<Persistent> object = runtimeClass->create();
        // A class with a described table must also be a PropertySource; the assertion ends the
        // whole test before the pointer is used.
        const auto* source = dynamic_cast<const PropertySource*>(object.get());
        ASSERT_NE(source, nullptr);
        for (const PropertyField& field : fields->fields) {
            // Custom fields are left out of the comparison with the default text.
            if (field.type == PropertyType::Custom)
                continue;
            // Both sides are converted to UTF-8, so a failure prints readable text.
            EXPECT_EQ(toUtf8(source->getProperty(field.name)), toUtf8(field.defaultText)) << toUtf8(field.name);
        }
        ++checked;
    }
    // The item classes of both hand-kept lists and those they missed.
    EXPECT_GE(checked, 28);
    // These classes must be registered and have a table. Losing one would only make the loop above
    // skip it, which the minimum count might not reveal.
    for (const char* name : { "Navigation", "FormPopulator", "ClickItem", "FormValue", "DownloadHandlerItem",
             "TestItem", "ThreadItem", "SaveItem" }) {
        const RuntimeClass* runtimeClass = ClassRegistry::find(name);
        ASSERT_NE(runtimeClass, nullptr) << name;
        EXPECT_NE(PropertyFields::find(*runtimeClass), nullptr) << name << " describes no table";
    }
}
