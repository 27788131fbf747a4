/*
 * Makes and frees the single process-wide object: a repeated initialise keeps the existing one,
 * and finalising resets the pointer to null.
 */
#include "bizcontrols/RkLimitFunction.h"

#include "bizcontrols/rkLimit.h"

constinit TRkLimitFunction* LimitFunction = nullptr;

TRkLimitFunction::TRkLimitFunction() : FloginLimitData(Create<TLimitData>(nullptr)) {}

TRkLimitFunction::~TRkLimitFunction() { FreeObject(FloginLimitData); }

void RkLimitFunctionInitialize() {
  if (!LimitFunction) LimitFunction = Create<TRkLimitFunction>();
}

void RkLimitFunctionFinalize() { FreeAndNil(LimitFunction); }
