-- Kinds of the product images sent to the devices.
INSERT INTO FVTipiImmagine (IdTipoImmagine, DsTipoImmagine) VALUES (1, 'JPEG a colori');
INSERT INTO FVTipiImmagine (IdTipoImmagine, DsTipoImmagine) VALUES (2, 'Bitmap in bianco e nero');
