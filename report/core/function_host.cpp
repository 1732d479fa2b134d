/*
 * Keeps the process's single host pointer, null until one is installed; nothing here deletes it.
 */
#include "report/core/function_host.h"

namespace report {

namespace {
IBkFunctionHost* installedFunctionHost = nullptr;
} // namespace

IBkFunctionHost* BkFunctionHost() {
    return installedFunctionHost;
}

void SetBkFunctionHost(IBkFunctionHost* host) {
    installedFunctionHost = host;
}

} // namespace report
