/*
 * Fills the table in the order of its fields and keeps one instance, made on first use; flowCalls
 * returns a reference, so a replaced entry stays replaced.
 */
#include "views/flowcalls.h"

#include "imaging/camera.h"
#include "review/sheet.h"

FlowCalls realFlowCalls()
{
    return FlowCalls{&Flows::importAny,  &Flows::importSources, &Flows::openDetail, &Flows::folderMenu,
                     &Flows::newFolder,  &Flows::moveFolder,    &Flows::moveItems,  &Flows::deleteItems,
                     &Flows::bulkField,  &Flows::pickFolder,    &Sheet::print,      &Sheet::dialog,
                     &Camera::shoot};
}

FlowCalls& flowCalls()
{
    static FlowCalls calls = realFlowCalls();
    return calls;
}
