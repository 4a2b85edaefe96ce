'use strict';
// Health probes for a balancer or an orchestrator.
// /healthz: the process answers and can still become useful (503 once the models failed to load,
// which no wait will mend: restart it).
// /readyz: send it work now (503 while the models load, while the queue is full and while it
// drains before stopping, so that new requests go to another instance).

// state: { models: 'loading' | 'loaded' | 'failed', queueFull, draining }. Answers [status, body].
function healthAnswer(operation, state) {
  if (operation === 'healthz') {
    return state.models === 'failed'
      ? [503, { status: 'failed', reasons: ['models_failed'] }]
      : [200, { status: 'alive' }];
  }
  const reasons = [];
  if (state.models !== 'loaded') reasons.push(state.models === 'failed' ? 'models_failed' : 'models_loading');
  if (state.queueFull) reasons.push('queue_full');
  if (state.draining) reasons.push('draining');
  return reasons.length ? [503, { status: 'not_ready', reasons }] : [200, { status: 'ready' }];
}

module.exports = { healthAnswer };
