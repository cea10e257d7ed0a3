// Calls outside the stand-in's declared domain fail the running test.
#include <gtest/gtest.h>

#include "standin_internal.h"

namespace standin {
namespace {

void FailTest(const char* kind)
{
    ADD_FAILURE() << "outside the stand-in's domain: " << kind;
}

OutsideHandler& handler()
{
    static OutsideHandler current = &FailTest;
    return current;
}

} // namespace

void SetOutsideHandler(OutsideHandler next)
{
    handler() = next != nullptr ? next : &FailTest;
}

LONG Outside(const char* kind)
{
    handler()(kind);
    return ERROR_INVALID_FUNCTION;
}

} // namespace standin
