import QtQuick
import Qt5Compat.GraphicalEffects
import Mervato

// The blur of a dialog's backdrop (AppBackdrop): the screens under it
// blurred by the backdrop's `blurRadius`. Kept in a file of its own, loaded
// the first time a dialog is blurred, so that the effects module (and the
// shader tools it starts) is not loaded with the program.
GaussianBlur {
    id: blur

    required property AppBackdrop backdrop

    deviation: backdrop.blurRadius
    radius: Math.ceil(backdrop.blurRadius * 2)
    samples: Math.ceil(backdrop.blurRadius * 2) * 2 + 1
    source: ShaderEffectSource {
        sourceItem: blur.backdrop.scene
        sourceRect: blur.backdrop.scene ? blur.backdrop.mapToItem(blur.backdrop.scene, 0, 0, blur.backdrop.width,
                                                                  blur.backdrop.height)
                                        : Qt.rect(0, 0, 0, 0)
        live: true
        hideSource: false
    }
}
