-- Printer types: the device's own printer and two Bluetooth ones.
INSERT INTO FVTavoTipoStampanti (FlTipoStampante, DsTipoStampante, CartellaDati) VALUES (1, 'Stampante integrata', '');
INSERT INTO FVTavoTipoStampanti (FlTipoStampante, DsTipoStampante, CartellaDati) VALUES (2, 'Stampante Bluetooth 58 mm', '');
INSERT INTO FVTavoTipoStampanti (FlTipoStampante, DsTipoStampante, CartellaDati) VALUES (3, 'Stampante Bluetooth 80 mm', '');
