// The editor's frame: start-up, the static stage, the bridge client, the
// stage fit and window snapping, focus, and preview mode.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launch, openEditor } from './support.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

describe('start-up', () => {
  test('inside the application the ready message is posted once', async () => {
    const ed = await openEditor(browser);
    await ed.settle();
    const ready = (await ed.sent()).filter((m) => m.msg === 'SAMFUI' && m.msgTag === 0);
    assert.deepEqual(ready, [{ msg: 'SAMFUI', msgTag: 0, ctrlTag: -1, data: 0 }]);
    assert.deepEqual(ed.errors, []);
    await ed.close();
  });

  test('the static stage shows its texts', async () => {
    const ed = await openEditor(browser);
    await ed.settle();
    const texts = await ed.eval(() => ({
      word: $('#word').textContent,
      kind: $('#kind').innerText,
      tag: $('#tag').textContent,
      left: $('#slogL').innerText.split('\n'),
      right: $('#slogR').innerText.split('\n'),
      ver: $('#ver').textContent,
      stamp: $('#stamp svg') !== null,
      title: document.title,
    }));
    assert.deepEqual(texts, {
      word: 'ZANDREL', kind: 'DIGITAL INSTRUMENT', tag: 'ENGINES',
      left: ['SOUND', 'BEYOND', 'FORM'], right: ['SIMPLE', 'SOUNDS', 'DEEPER'],
      ver: 'Ver 1.0.0', stamp: true, title: 'ZANDREL',
    });
    await ed.shot('frame-1200x800');
    await ed.close();
  });
});
