/*
 * Stores the pass's name and setting. The virtual destructor is defined here, out of line.
 */
#include "Transpiler/Pass/TranspilationPass.h"

#include <utility>

namespace Zelqor3 {

TranspilationPass::TranspilationPass(std::string pass_name, int pass_setting)
    : name(std::move(pass_name)), setting(pass_setting) {}

TranspilationPass::~TranspilationPass() = default;

}  // namespace Zelqor3
