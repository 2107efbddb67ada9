/* zevo.h as programs written against 1.61's header use it, compiled as
 * C89 and, through header_test.cpp, as C++: the defaults, a struct from
 * zeros, and zevo_params_default's address. Status 0 when the sizes are
 * right. */
#include <string.h>
#include <zevo.h>

int main(void) {
  zevo_params p, q;
  void (*set_defaults)(zevo_params *) = zevo_params_default;
  set_defaults(&p);
  memset(&q, 0, sizeof q);
  return p.channels != 1 || p.adaptation_depth != 3 || p.size != sizeof p || q.size != 0;
}
