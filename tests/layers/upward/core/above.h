// Above state.
#pragma once
