/*
 * Runs a machine for 30 frames, applies its captured state to a freshly started one, advances both
 * by 20 more frames and prints how many back-buffer pixels differ between them.
 */
#include "state/state_fixture.h"
namespace mivoda { namespace {
class Dbg : public test::StateFixture {};
TEST_F(Dbg, Sprite) {
    auto m = started();
    frames(*m, 30);
    auto st = capture_state(*m);
    auto l = started();
    apply_state(*l, st.data(), st.size());
    printf("l pat16 %d rows\n", l->sprite.pattern16()[0]);
    frames(*m, 20); frames(*l, 20);
    int d=0; for (size_t i=0;i<m->compositor.back_buffer.size();++i) if (m->compositor.back_buffer[i]!=l->compositor.back_buffer[i]) ++d;
    printf("diff %d  m %04x l %04x\n", d, m->compositor.back_buffer[(16+90)*800+16+50], l->compositor.back_buffer[(16+90)*800+16+50]);
}
}}
