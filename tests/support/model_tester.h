#pragma once
// List models under Qt's model checker: every change a model announces is
// checked against what it then reports (row counts, indexes, the data of
// every role), and a broken rule fails the test that is running.
#include <QAbstractItemModelTester>
#include <initializer_list>

namespace testsupport {

// The checker lives as long as the model (it is the model's child).
inline void checkModels(std::initializer_list<QAbstractItemModel*> models)
{
    for (QAbstractItemModel* model : models)
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
}

} // namespace testsupport
