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
